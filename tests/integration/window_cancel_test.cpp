// The user's cancel in every mode, with the exact bytes each sends, and the
// carrier's loss in every mode.
#include <gtest/gtest.h>

#include <cstring>

#include "api/entry_points.h"
#include "session/tavzmd_data.h"
#include "support/transfer_fixture.h"
#include "window/transfer_window.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zmodem_receive.h"
#include "zmodem/zmodem_send.h"

namespace itest {
namespace {

class EndTest : public TransferFixture {
 protected:
  // Starts a transfer in `mode`: XMODEM through its entry point, ZMODEM as
  // a bare window in that mode (the engines are others' to test).
  void Start(int mode) {
    for (const XmodemEntry& e : kXmodemEntries) {
      if (e.mode != mode) continue;
      ASSERT_EQ(StartXmodem(e), 1);
      RunTicks(2);
      TakePeerReceived();
      return;
    }
    std::memset(&TavZmdData, 0, sizeof TavZmdData);
    TavZmdData.nPrtMode = mode;
    if (mode == PRT_ZMODEM_S) TavZmdData.wWork = 999;
    ASSERT_EQ(TavZmdCreateWindow(caller_), 1);
  }
};

struct CancelCase {
  int mode;
  Bytes sent;
  int stateAfter;     // nStateSwitch right after the cancel (-1: not looked at)
  bool closesAtOnce;  // WM_CLOSE already posted
};

const CancelCase kCancels[] = {
    {PRT_ZMODEM_R, Concat({Repeat(CAN, 8), Repeat(BS, 10)}), ZR_CLOSE, false},
    {PRT_ZMODEM_S, Concat({Repeat(CAN, 8), Repeat(BS, 10)}), ZS_CLOSE, false},
    // XMODEM and YMODEM peers stop at two CAN in a row: one would leave
    // them running on to their own time-outs.
    {PRT_XMODEM_SUM_R, Repeat(CAN, 8), -1, true},
    {PRT_XMODEM_CRC_R, Repeat(CAN, 8), -1, true},
    {PRT_XMODEM_1K_R, Repeat(CAN, 8), -1, true},
    {PRT_XMODEM_SUM_S, Repeat(CAN, 8), 3, false},
    {PRT_XMODEM_CRC_S, Repeat(CAN, 8), 3, false},
    {PRT_XMODEM_1K_S, Repeat(CAN, 8), 3, false},
    {PRT_YMODEM, Repeat(CAN, 8), -1, true},
};

class CancelTest : public EndTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, SendsExactlyItsBytesAndEnds) {
  const CancelCase& c = GetParam();
  Start(c.mode);
  // Bytes waiting at the cancel are dropped. (The XMODEM engines take one
  // byte per step, so some are still waiting; the ZMODEM ones take all.)
  PeerSend(Bytes(40, 0x00));
  RunUntil([&] { return port_->ReceiveQueued() > 0; }, 100ms);
  win::SendMessageA(TavZmdData.hWnd, kCancelMsg, 0, 0);
  EXPECT_EQ(port_->ReceiveQueued(), 0u);
  if (c.stateAfter >= 0) {
    EXPECT_EQ(TavZmdData.nStateSwitch, c.stateAfter);
  }
  if (c.closesAtOnce) {
    // The next message taken is the posted WM_CLOSE: no tick runs before.
    RunOne();
    EXPECT_EQ(TavZmdData.hWnd, nullptr);
  }
  // The cancel's bytes leave before the next tick would add any.
  const Bytes got = TakePeerReceived();
  EXPECT_EQ(got, c.sent) << Hex(got);
  if (c.mode == PRT_ZMODEM_R || c.mode == PRT_ZMODEM_S) {
    // Closing is the ZMODEM engine's work at its next tick.
    win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
  }
  // A sender waits a bounded time for the receiver's next answer.
  ASSERT_TRUE(RunUntilTransferEnds(3s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_CANCELLED);
  EXPECT_EQ(FinalNotifications(), 1);
  ExpectPortHandedBack();
}

INSTANTIATE_TEST_SUITE_P(EveryMode, CancelTest, ::testing::ValuesIn(kCancels),
                         [](const ::testing::TestParamInfo<CancelCase>& info) {
                           return "mode" + std::to_string(info.param.mode);
                         });

TEST_F(EndTest, CancelFromTheProgressDisplayReachesTheWindow) {
  Start(PRT_XMODEM_CRC_R);
  host::RequestCancel();
  ASSERT_TRUE(RunUntilTransferEnds(1s));
  EXPECT_EQ(TakePeerReceived(), Repeat(CAN, 8));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_CANCELLED);
}

TEST_F(EndTest, CancelInAModeWithoutAnEngineOnlyEmptiesTheQueue) {
  Start(PRT_DUMMY);
  PeerSend({1, 2, 3});
  ASSERT_TRUE(RunUntil([&] { return port_->ReceiveQueued() == 3; }, 1s));
  win::SendMessageA(TavZmdData.hWnd, kCancelMsg, 0, 0);
  EXPECT_EQ(port_->ReceiveQueued(), 0u);
  RunTicks(5);
  EXPECT_NE(TavZmdData.hWnd, nullptr);
  EXPECT_TRUE(PeerReceived().empty());
  EXPECT_EQ(TavZmdData.nStateSwitch, 0);
}

const int kAllModes[] = {PRT_ZMODEM_R,    PRT_ZMODEM_S,     PRT_XMODEM_SUM_R, PRT_XMODEM_CRC_R,
                         PRT_XMODEM_1K_R, PRT_XMODEM_SUM_S, PRT_XMODEM_CRC_S, PRT_XMODEM_1K_S};

class CarrierTest : public EndTest, public ::testing::WithParamInterface<int> {};

TEST_P(CarrierTest, StateOneChangesNothing) {
  Start(GetParam());
  TAVZMD_DATA before;
  std::memcpy(&before, &TavZmdData, sizeof before);
  win::SendMessageA(TavZmdData.hWnd, tavhpt::MSG_CARRIER, 1, 0);
  EXPECT_EQ(std::memcmp(&before, &TavZmdData, sizeof before), 0);
  RunTicks(3);
  EXPECT_NE(TavZmdData.hWnd, nullptr) << "the transfer ended";
}

TEST_P(CarrierTest, PeerClosingTheLineEndsTheTransfer) {
  Start(GetParam());
  ClosePeer();
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_CARRIER_LOST);
  EXPECT_EQ(FinalNotifications(), 1);
  ExpectPortHandedBack();
}

TEST_P(CarrierTest, LineCutWhileSendingEndsTheTransfer) {
  host::MemoryFaults cut;
  cut.cutAfter = 1;
  UseFaults(cut);
  Start(GetParam());
  // Two bytes out: the second finds the line dead.
  TavZmdSendCode(0x11);
  TavZmdSendCode(0x11);
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_CARRIER_LOST);
  ExpectPortHandedBack();
}

INSTANTIATE_TEST_SUITE_P(EveryMode, CarrierTest, ::testing::ValuesIn(kAllModes),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "mode" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace itest
