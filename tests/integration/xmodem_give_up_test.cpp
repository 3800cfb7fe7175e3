// The XMODEM receiver's give-up closes its own transfer only: one started
// while the time-out message was open stays.
#include <gtest/gtest.h>

#include "api/entry_points.h"
#include "platform/loop.h"
#include "session/tavzmd_data.h"
#include "support/transfer_fixture.h"

namespace itest {
namespace {

class XmodemGiveUp : public TransferFixture {};

TEST_F(XmodemGiveUp, ATransferStartedWhileTheMessageIsOpenIsNotClosed) {
  ui_.PushPath(TempPath("first.bin"));
  ASSERT_EQ(TavZmdXR_CRC(caller_, dir_.c_str(), 0), 1);
  ASSERT_TRUE(ExpectPeerReceives({'C'}));
  const win::HWND first = TavZmdData.hWnd;
  const win::Nanos start = Now();
  // Ten silent time-outs give up at 100 s; the message is answered 5 s later.
  ui_.Push(win::IDOK, std::chrono::milliseconds(5000));
  ui_.PushPath(TempPath("second.bin"));
  win::HWND second = nullptr;
  win::Loop::Get().AddTimer(102s, win::Nanos(0), [&] {
    win::SendMessageA(first, win::WM_CLOSE, 0, 0);
    ASSERT_EQ(TavZmdXR_CRC(caller_, dir_.c_str(), 0), 1);
    second = TavZmdData.hWnd;
  });
  ASSERT_TRUE(RunUntil([&] { return second != nullptr && Now() - start >= 106s; }, 120s));
  RunTicks(5);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(TavZmdData.hWnd, second) << "the give-up closed the new transfer";
}

}  // namespace
}  // namespace itest
