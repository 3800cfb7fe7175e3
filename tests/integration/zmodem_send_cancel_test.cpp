// The user's cancel of a ZMODEM send on a slow line: what waits unsent is
// dropped, the cancel sequence reaches the peer, and the send ends within
// a bounded time.
#include <gtest/gtest.h>

#include "window/transfer_window.h"
#include "zmodem_send_wire.h"

namespace itest {
namespace {

const Bytes kCancel = Concat({Repeat(CAN, 8), Repeat(BS, 10)});

TEST_F(ZmodemSendTest, ACancelOnASlowLineDropsTheUnsentDataAndReachesThePeer) {
  const Bytes file = Pattern(400000);
  Start("slow.bin", file);
  PeerSend(Zrinit());
  ASSERT_TRUE(ExpectPeerReceives(Offer("slow.bin", 400000)));
  SetPeerReadRate(11520);  // 115200 bits/s
  PeerSend(HexHeader(ZRPOS));
  RunFor(3s);  // the line's buffer is full, data waits in the port
  ASSERT_GT(port_->SendQueued(), 0u);
  const std::uint64_t sentBefore = port_->BytesOut();
  const win::Nanos cancelledAt = Now();
  win::SendMessageA(TavZmdData.hWnd, kCancelMsg, 0, 0);
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  EXPECT_LE(Now() - cancelledAt, 2s);
  // Only the cancel sequence went out after the cancel, and all of it.
  EXPECT_EQ(port_->BytesOut() - sentBefore, kCancel.size());
  EXPECT_EQ(port_->SendQueued(), 0u);
  EXPECT_EQ(Result().outcome, TAVZMD_CANCELLED);
  // The peer reads what the line still held, then the cancel sequence.
  RunFor(8s);
  const Bytes got = TakePeerReceived();
  ASSERT_GE(got.size(), kCancel.size());
  EXPECT_EQ(Hex(Slice(got, got.size() - kCancel.size(), kCancel.size())), Hex(kCancel));
}

}  // namespace
}  // namespace itest
