// The receiver's state machine against a scripted sender: when an answer
// goes out, states reached other than by a header, and how a session ends.
// Which header gets which answer is in zmodem_receive_table_test.cpp.
#include <gtest/gtest.h>

#include "zmodem_receive_wire.h"

namespace itest {
namespace {

using zwire::Bin;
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

TEST_F(ZrStates, StateOutsideTheTableSendsZabortThenWaits) {
  Start();
  TavZmdData.nStateSwitch = ZR_STATE_COUNT;
  ASSERT_TRUE(RunUntilState(ZR_ZABORT));
  EXPECT_EQ(Hex(TakePeerReceived()), "");
  EXPECT_TRUE(ExpectPeerReceives(zwire::Hex(ZABORT)));
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
}

TEST_F(ZrStates, ZfinIsAnsweredOnceAndAByteOtherThanOverAndOutClosesTheWindow) {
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
