// The receiver's state machine against a scripted sender: which header gets
// which answer, and when.
#include <gtest/gtest.h>

#include "zmodem_receive_wire.h"

namespace itest {
namespace {

using zwire::Bin;
using zwire::Pos;
using zwire::Sub;
using ZrStates = ZReceiveTest;

TEST_F(ZrStates, ZrqinitIsAnsweredOnTheFollowingNotification) {
  Start();
  const std::uint64_t before = BytesOut();
  PeerSend(zwire::Hex(ZRQINIT));
  ASSERT_TRUE(RunUntilState(ZR_ZRQINIT));
  EXPECT_EQ(BytesOut(), before) << "answered in the notification that brought the header";
  EXPECT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
}

TEST_F(ZrStates, ZrqinitAnnouncingACommandIsAnsweredLikeAnyOther) {
  Start();
  // The command flag in P2 (the old form) and in ZF0 (the published one).
  PeerSend(zwire::Hex(ZRQINIT, {0, 0, ZCOMMAND, 0}));
  EXPECT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  PeerSend(zwire::Hex(ZRQINIT, {0, 0, 0, ZCOMMAND}));
  EXPECT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  // What would be the command's subpacket is not awaited: a header right
  // behind it is read as usual.
  PeerSend(zwire::Hex(ZCRC));
  EXPECT_TRUE(ExpectPeerReceives(zwire::Hex(ZSKIP)));
}

TEST_F(ZrStates, ZcrcIsAnsweredWithZskip) {
  Start();
  PeerSend(zwire::Hex(ZCRC, Pos(0x12345678)));
  EXPECT_TRUE(ExpectPeerReceives(zwire::Hex(ZSKIP)));
  RunTicks(2);
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
}

TEST_F(ZrStates, ZnakBringsTheLastHeaderAgain) {
  Start();
  OfferAndExpect("a.bin", 10);
  PeerSend(zwire::Hex(ZNAK));
  EXPECT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
}

TEST_F(ZrStates, ZnakBeforeAnythingElseRepeatsTheFirstZrinit) {
  Start();
  PeerSend(zwire::Hex(ZNAK));
  EXPECT_TRUE(ExpectPeerReceives(zwire::kFirstZrinit));
}

struct IgnoredCase {
  const char* label;
  unsigned char type;
};

const IgnoredCase kIgnored[] = {
    {"ZRPOS", ZRPOS}, {"ZACK", ZACK},     {"ZRINIT", ZRINIT},
    {"ZSKIP", ZSKIP}, {"ZABORT", ZABORT}, {"ZCOMMAND", ZCOMMAND},
};

class ZrIgnored : public ZReceiveTest, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(ZrIgnored, HeaderChangesNothing) {
  Start();
  PeerSend(zwire::Hex(GetParam().type, Pos(0x300)));
  ExpectSilence();
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
  EXPECT_NE(TavZmdData.hWnd, nullptr);
  // The receiver still answers what comes next.
  PeerSend(zwire::Hex(ZRQINIT));
  EXPECT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
}

INSTANTIATE_TEST_SUITE_P(Types, ZrIgnored, ::testing::ValuesIn(kIgnored),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ZrStates, StateOutsideTheTableSendsZabortThenWaits) {
  Start();
  TavZmdData.nStateSwitch = 10;
  ASSERT_TRUE(RunUntilState(ZR_ZABORT));
  EXPECT_EQ(Hex(TakePeerReceived()), "");
  EXPECT_TRUE(ExpectPeerReceives(zwire::Hex(ZABORT)));
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
}

TEST_F(ZrStates, ZfinIsAnsweredOnceAndTheWindowClosesOnTheNextNotification) {
  Start();
  PeerSend(zwire::Hex(ZFIN));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZFIN)));
  // Whatever the next notification carries, nothing more is answered.
  PeerSend(zwire::Hex(ZFIN));
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  EXPECT_EQ(Hex(TakePeerReceived()), "");
  EXPECT_EQ(FinalNotifications(), 1);
  TavZmdResult r{};
  EXPECT_EQ(TavZmdGetResult(&r), TAVZMD_COMPLETED);
  ExpectPortHandedBack();
}

TEST_F(ZrStates, SixCanEndTheSessionAsCancelledByThePeer) {
  Start();
  PeerSend(Repeat(CAN, 5));
  ExpectSilence();
  ASSERT_NE(TavZmdData.hWnd, nullptr) << "five CAN are not a cancel";
  PeerSend(Repeat(CAN, 6));
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  TavZmdResult r{};
  EXPECT_EQ(TavZmdGetResult(&r), TAVZMD_PEER_CANCELLED);
}

TEST_F(ZrStates, ZsinitIsAcknowledgedWithZeroBytes) {
  Start();
  // ESCCTL asked for; the attention string is empty.
  PeerSend(Concat({Bin(ZSINIT, {0, 0, 0, 0x40}), Sub({0}, 'k')}));
  EXPECT_TRUE(ExpectPeerReceives(zwire::Hex(ZACK)));
  RunTicks(2);
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
  OfferAndExpect("after.bin", 1);
}

TEST_F(ZrStates, DamagedZsinitIsAnsweredWithZnak) {
  Start();
  Bytes sub = Sub(zwire::Text("attn"), 'k');
  sub[0] ^= 0x01;
  PeerSend(Concat({Bin(ZSINIT, {0, 0, 0, 0x40}), sub}));
  EXPECT_TRUE(ExpectPeerReceives(zwire::Hex(ZNAK)));
  RunTicks(2);
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
  PeerSend(zwire::Hex(ZRQINIT));
  EXPECT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
}

TEST_F(ZrStates, ZsinitSplitOverNotificationsIsAnsweredOnceComplete) {
  Start();
  const Bytes all = Concat({Bin(ZSINIT, {0, 0, 0, 0}), Sub(zwire::Text("attn"), 'k')});
  PeerSend(Bytes(all.begin(), all.end() - 3));
  ASSERT_TRUE(RunUntilState(ZR_ZSINIT));
  ExpectSilence();
  PeerSend(Bytes(all.end() - 3, all.end()));
  EXPECT_TRUE(ExpectPeerReceives(zwire::Hex(ZACK)));
}

}  // namespace
}  // namespace itest
