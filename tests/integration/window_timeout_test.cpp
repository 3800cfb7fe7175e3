// The transfer window's time-outs: the ZRINIT re-sends and give-up, the
// ZDATA time-out, and the count that starts afresh with every transfer.
#include <gtest/gtest.h>

#include <cstring>

#include "api/entry_points.h"
#include "platform/loop.h"
#include "session/tavzmd_data.h"
#include "support/transfer_fixture.h"
#include "window/transfer_window.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zmodem_receive.h"

namespace itest {
namespace {

constexpr const char* kTimeOutCaption = "タイムアウト";
constexpr const char* kTimeOutText = "ホストからデータが転送されてきません。\n処理を中断します";

class TimeOutTest : public TransferFixture {
 protected:
  // A ZMODEM receive window that has sent its ZRINIT; returns those bytes.
  Bytes StartZmodemReceiveWindow() {
    std::memset(&TavZmdData, 0, sizeof TavZmdData);
    TavZmdData.nPrtMode = PRT_ZMODEM_R;
    EXPECT_EQ(TavZmdCreateWindow(caller_), 1);
    unsigned char flags[4] = {0, 0, 0x0C, 0x07};
    TavZmdSendHeader(ZHEX, ZRINIT, flags);
    RunTicks(1);
    return TakePeerReceived();
  }

  int TimeOutMessages() const {
    int n = 0;
    for (const win::Question& q : ui_.Asked()) {
      if (q.kind != win::QuestionKind::MessageBox) continue;
      EXPECT_EQ(q.caption, kTimeOutCaption);
      EXPECT_EQ(q.text, kTimeOutText);
      EXPECT_EQ(q.flags & 0xF0, win::MB_ICONEXCLAMATION);
      EXPECT_EQ(q.owner, nullptr);
      n += 1;
    }
    return n;
  }

  // Waits for the ZRINIT re-sends 10 s apart from `start`, then the give-up
  // at the sixth expiry.
  void ExpectFiveResendsThenGiveUp(const Bytes& zrinit, win::Nanos start) {
    for (int k = 1; k <= 5; ++k) {
      SCOPED_TRACE(k);
      ASSERT_TRUE(ExpectPeerReceives(zrinit, 11s));
      EXPECT_GE(Now() - start, k * 10s);
      EXPECT_LT(Now() - start, k * 10s + 50ms);
      EXPECT_EQ(TimeOutMessages(), 0);
    }
    ASSERT_TRUE(RunUntil([&] { return TimeOutMessages() == 1; }, 11s));
    EXPECT_GE(Now() - start, 60s);
    EXPECT_LT(Now() - start, 60s + 50ms);
    EXPECT_TRUE(PeerReceived().empty()) << "a sixth re-send: " << Hex(PeerReceived());
  }
};

TEST_F(TimeOutTest, ZrinitIsSentFiveTimesMoreThenTheUserIsToldAndTheReceiveCloses) {
  const Bytes zrinit = StartZmodemReceiveWindow();
  ASSERT_FALSE(zrinit.empty());
  ui_.Push(win::IDOK);
  TavZmdSetTimeOut(10, kZrinitTimer);
  ExpectFiveResendsThenGiveUp(zrinit, Now());
  // The receiver is told to close once the user has answered.
  EXPECT_TRUE(TavZmdData.nStateSwitch == ZR_CLOSE || TavZmdData.hWnd == nullptr);
  ASSERT_TRUE(RunUntilTransferEnds(1s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_TIMED_OUT);
  RunFor(30s);
  EXPECT_TRUE(PeerReceived().empty());
  EXPECT_EQ(TimeOutMessages(), 1);
}

TEST_F(TimeOutTest, ReceiverStaysOpenWhileTheMessageIsShown) {
  const Bytes zrinit = StartZmodemReceiveWindow();
  ui_.Push(win::IDOK, std::chrono::milliseconds(5000));
  TavZmdSetTimeOut(10, kZrinitTimer);
  const win::Nanos start = Now();
  // While the message is open, the port's own notifications carry the
  // dummy mode: lend them to the caller window for a moment to see one.
  const win::HWND transfer = TavZmdData.hWnd;
  win::Loop::Get().AddTimer(61s, win::Nanos(0), [this] {
    tavhpt::SetNotifyWindow(caller_, 0);
    PeerSend({'x'});
  });
  win::Loop::Get().AddTimer(62s, win::Nanos(0),
                            [transfer] { tavhpt::SetNotifyWindow(transfer, 0); });
  ASSERT_TRUE(RunUntil([&] { return TimeOutMessages() == 1; }, 70s));
  bool dummySeen = false;
  for (const Notification& n : CallerNotifications()) dummySeen |= n.wParam == PRT_DUMMY;
  EXPECT_TRUE(dummySeen) << "the port was not told the dummy mode";
  // RunOne returns only when the message box has been answered.
  EXPECT_GE(Now() - start, 65s);
  ASSERT_TRUE(RunUntilTransferEnds(1s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_TIMED_OUT);
}

TEST_F(TimeOutTest, CountStartsAfreshInTheNextTransfer) {
  const Bytes zrinit = StartZmodemReceiveWindow();
  TavZmdSetTimeOut(10, kZrinitTimer);
  ASSERT_TRUE(ExpectPeerReceives(zrinit, 11s));
  ASSERT_TRUE(ExpectPeerReceives(zrinit, 11s));
  win::SendMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
  ASSERT_EQ(TavZmdData.hWnd, nullptr);
  RunFor(30s);
  EXPECT_TRUE(TakePeerReceived().empty()) << "the timer outlived its window";

  const Bytes again = StartZmodemReceiveWindow();
  ASSERT_EQ(again, zrinit);
  ui_.Push(win::IDOK);
  TavZmdSetTimeOut(10, kZrinitTimer);
  ExpectFiveResendsThenGiveUp(zrinit, Now());
}

TEST_F(TimeOutTest, ZmodemReceiveEntryPointCountsAfreshEveryTransfer) {
  ASSERT_EQ(TavZmdZMODEM_R(caller_, dir_.c_str(), 0, 0), 1);
  RunTicks(1);
  const Bytes zrinit = TakePeerReceived();
  ASSERT_FALSE(zrinit.empty());
  ASSERT_TRUE(ExpectPeerReceives(zrinit, 11s));
  ASSERT_TRUE(ExpectPeerReceives(zrinit, 11s));
  win::SendMessageA(TavZmdData.hWnd, kCancelMsg, 0, 0);
  ASSERT_TRUE(RunUntilTransferEnds(1s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_CANCELLED);
  TakePeerReceived();

  const win::Nanos start = Now();
  ASSERT_EQ(TavZmdZMODEM_R(caller_, dir_.c_str(), 0, 0), 1);
  RunTicks(1);
  ASSERT_EQ(TakePeerReceived(), zrinit);
  ui_.Push(win::IDOK);
  ExpectFiveResendsThenGiveUp(zrinit, start);
  ASSERT_TRUE(RunUntilTransferEnds(1s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_TIMED_OUT);
  EXPECT_EQ(FinalNotifications(), 2);
  ExpectPortHandedBack();
}

TEST_F(TimeOutTest, CarrierLostWhileTheMessageIsOpenLeavesTheRecordClear) {
  StartZmodemReceiveWindow();
  ui_.Push(win::IDOK, std::chrono::milliseconds(5000));
  TavZmdSetTimeOut(10, kZrinitTimer);
  // Two seconds into the message the line goes; the window closes in the
  // message's own loop.
  win::Loop::Get().AddTimer(62s, win::Nanos(0), [this] { ClosePeer(); });
  ASSERT_TRUE(RunUntil([&] { return TimeOutMessages() == 1; }, 70s));
  EXPECT_EQ(TavZmdData.hWnd, nullptr);
  const TAVZMD_DATA zero{};
  EXPECT_EQ(std::memcmp(&zero, &TavZmdData, sizeof zero), 0)
      << "the give-up wrote into a cleared record";
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_TIMED_OUT);
  EXPECT_EQ(FinalNotifications(), 1);
}

// The ZDATA time-out is silence like any other: it asks again before it
// gives up (the data phase's ZRPOS: zmodem_receive_recovery_test).
TEST_F(TimeOutTest, ZdataTimeOutAsksAgainBeforeItGivesUp) {
  const Bytes zrinit = StartZmodemReceiveWindow();
  ui_.Push(win::IDOK);
  TavZmdSetTimeOut(10, kZdataTimer);
  ExpectFiveResendsThenGiveUp(zrinit, Now());
  ASSERT_TRUE(RunUntilTransferEnds(1s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_TIMED_OUT);
}

TEST_F(TimeOutTest, StartingATimeOutStopsTheOneBefore) {
  const Bytes zrinit = StartZmodemReceiveWindow();
  TavZmdSetTimeOut(10, kZrinitTimer);
  TavZmdSetTimeOut(60, kZdataTimer);
  RunFor(30s);
  EXPECT_TRUE(PeerReceived().empty()) << "the ZRINIT time-out still ran";
  TavZmdKillTimeOut();
  RunFor(60s);
  EXPECT_EQ(TimeOutMessages(), 0);
  EXPECT_NE(TavZmdData.hWnd, nullptr);
  // Killing with none running does no harm.
  TavZmdKillTimeOut();
  win::SendMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_ABORTED);
}

TEST_F(TimeOutTest, ForeignTimerIdChangesNothing) {
  StartZmodemReceiveWindow();
  TAVZMD_DATA before;
  std::memcpy(&before, &TavZmdData, sizeof before);
  win::SendMessageA(TavZmdData.hWnd, win::WM_TIMER, 77, 0);
  EXPECT_EQ(std::memcmp(&before, &TavZmdData, sizeof before), 0);
  RunTicks(2);
  EXPECT_TRUE(PeerReceived().empty());
}

}  // namespace
}  // namespace itest
