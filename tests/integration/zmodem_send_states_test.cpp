// The ZMODEM sender's states against a scripted receiver: the offer, the
// end of the session, the answer to ZCRC, and how each way of ending is
// recorded. Single steps from each state are in zmodem_send_table_test.cpp.
#include <gtest/gtest.h>

#include "host/progress/progress.h"
#include "window/transfer_window.h"
#include "zmodem_send_wire.h"

namespace itest {
namespace {

TEST_F(ZmodemSendTest, CancellingTheOpenDialogSendsNothing) {
  ui_.Push(0);
  EXPECT_EQ(TavZmdZMODEM_S(caller_, dir_.c_str()), 0);
  EXPECT_EQ(TavZmdData.hWnd, nullptr);
  RunTicks(3);
  EXPECT_TRUE(PeerReceived().empty());
}

TEST_F(ZmodemSendTest, ASecondStartWhileOneRunsIsRefused) {
  Start("one.bin", Pattern(10));
  const win::HWND running = TavZmdData.hWnd;
  const std::size_t asked = ui_.Asked().size();
  EXPECT_EQ(TavZmdZMODEM_S(caller_, dir_.c_str()), 0);
  EXPECT_EQ(TavZmdData.hWnd, running);
  EXPECT_EQ(TavZmdData.wWork, kZsBeforeEof);
  EXPECT_EQ(ui_.Asked().size(), asked);
  RunTicks(3);
  EXPECT_TRUE(PeerReceived().empty());
}

TEST_F(ZmodemSendTest, TheOfferAnnouncesTheBaseNameAndLength) {
  Start("A.TXT", Pattern(1234));
  Deliver(Zrinit());
  const Bytes info = InfoSubpacket("A.TXT", 1234);
  ASSERT_EQ(info.size(), 13u);
  EXPECT_EQ(Hex(Step()),
            Hex(Concat({BinHeader(ZFILE, {0x00, 0x00, 0x05, 0x01}), Subpacket(info, ZCRCW)})));
  EXPECT_EQ(TavZmdData.nStateSwitch, ZS_IDLE);
  EXPECT_EQ(TavZmdData.lFileSize, 1234);
  ASSERT_FALSE(progress_.events.empty());
  EXPECT_EQ(progress_.events.back().state.size, 1234);
  // The local directory never reaches the peer.
  EXPECT_NE(std::string(TavZmdData.szFilePath), "A.TXT");
}

TEST_F(ZmodemSendTest, AZrinitRepeatedAfterAPauseOffersTheFileAgain) {
  Start("again.bin", Pattern(10));
  for (int i = 0; i < 2; ++i) {
    PeerSend(Zrinit());
    ASSERT_TRUE(ExpectPeerReceives(Offer("again.bin", 10)));
    RunFor(2s);  // the peer did not get the offer and asks again
  }
  EXPECT_TRUE(PeerReceived().empty());
}

TEST_F(ZmodemSendTest, TwoZrinitsAtOnceDrawOneOffer) {
  Start("twice.bin", Pattern(10));
  PeerSend(Concat({Zrinit(), Zrinit()}));  // the second crossed our ZRQINIT
  ASSERT_TRUE(ExpectPeerReceives(Offer("twice.bin", 10)));
  RunFor(1s);
  EXPECT_TRUE(PeerReceived().empty());
}

TEST_F(ZmodemSendTest, AWholeSessionEndsAfterTheReceiversZfin) {
  const Bytes file = Pattern(700);
  Start("s.bin", file);
  PeerSend(Zrinit());
  ASSERT_TRUE(ExpectPeerReceives(Offer("s.bin", 700)));
  PeerSend(HexHeader(ZRPOS));
  ASSERT_TRUE(ExpectPeerReceives(
      Concat({BinHeader(ZDATA), Subpacket(file, ZCRCE), HexHeader(ZEOF, Pos(700))})));
  EXPECT_EQ(TavZmdData.wWork, kZsAfterEof);

  PeerSend(HexHeader(ZRINIT));
  const Bytes zfin = HexHeader(ZFIN);
  ASSERT_EQ(zfin.size(), 20u);
  ASSERT_TRUE(ExpectPeerReceives(zfin));
  PeerSend(HexHeader(ZFIN));
  ASSERT_TRUE(ExpectPeerReceives({'O', 'O'}));
  // The window goes at the next tick after the "OO".
  EXPECT_NE(TavZmdData.hWnd, nullptr);
  EXPECT_EQ(TavZmdData.nStateSwitch, ZS_CLOSE);
  ASSERT_TRUE(RunUntilTransferEnds(15ms));
  EXPECT_EQ(FinalNotifications(), 1);
  ExpectPortHandedBack();
  const TavZmdResult r = Result();
  EXPECT_EQ(r.outcome, TAVZMD_COMPLETED);
  EXPECT_EQ(r.filesDone, 1u);
  EXPECT_EQ(r.bytes, 700);
  EXPECT_EQ(r.retries, 0u);
  EXPECT_STREQ(r.lastFile, "s.bin");
}

TEST_F(ZmodemSendTest, OnlyAZrinitRepeatedAfterAPauseDrawsAnotherZfin) {
  OfferAndPosition("q.bin", Pattern(10), 0);
  Step();
  ASSERT_EQ(TavZmdData.wWork, kZsAfterEof);
  PeerSend(Concat({HexHeader(ZRINIT), HexHeader(ZRINIT)}));
  ASSERT_TRUE(ExpectPeerReceives(HexHeader(ZFIN)));
  RunFor(1s);  // the second was sent before our ZFIN reached the peer
  EXPECT_TRUE(PeerReceived().empty());
  RunFor(1s);
  PeerSend(HexHeader(ZRINIT));  // the peer's own retry: our ZFIN was lost
  ASSERT_TRUE(ExpectPeerReceives(HexHeader(ZFIN)));
}

TEST_F(ZmodemSendTest, AStepWithNothingWaitingStillStreams) {
  const Bytes file = Pattern(5000);
  OfferAndPosition("t.bin", file, 0);
  EXPECT_EQ(Step().size(), Concat({Subpacket(Slice(file, 0, 1024), ZCRCG),
                                   Subpacket(Slice(file, 1024, 1024), ZCRCG),
                                   Subpacket(Slice(file, 2048, 1024), ZCRCG)})
                               .size());
  EXPECT_EQ(TavZmdData.lDoneSize, 3072);
}

TEST_F(ZmodemSendTest, AZcrcIsAnsweredWithTheWholeFilesCrc) {
  const std::string digits = "123456789";
  Start("d.txt", Bytes(digits.begin(), digits.end()));
  Deliver(Zrinit());
  ASSERT_EQ(Hex(Step()), Hex(Offer("d.txt", 9)));  // a ZRPOS answers only an offer
  Deliver(HexHeader(ZCRC, Pos(0)));
  EXPECT_EQ(Hex(Step()), Hex(HexHeader(ZCRC, {0xD2, 0x02, 0xD2, 0x77})));
  // Ours: asked for the first four, the published CRC-32 of "1234".
  Deliver(HexHeader(ZCRC, Pos(4)));
  EXPECT_EQ(Hex(Step()), Hex(HexHeader(ZCRC, {0xA3, 0xE0, 0xE3, 0x9B})));
  EXPECT_EQ(TavZmdData.nStateSwitch, ZS_IDLE);
  // The file is at its start again for the stream that follows.
  Deliver(HexHeader(ZRPOS));
  Step();
  EXPECT_EQ(Hex(Step()), Hex(Concat({Subpacket(Bytes(digits.begin(), digits.end()), ZCRCE),
                                     HexHeader(ZEOF, Pos(9))})));
}

struct EndCase {
  const char* name;
  Bytes peer;  // what the receiver sends after the offer
  bool userCancels;
  int outcome;
};

class ZmodemSendEnd : public ZmodemSendTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ZmodemSendEnd, EachWayOfEndingIsRecorded) {
  const EndCase& c = GetParam();
  Start("e.bin", Pattern(100));
  PeerSend(Zrinit());
  ASSERT_TRUE(ExpectPeerReceives(Offer("e.bin", 100)));
  PeerSend(c.peer);
  if (c.userCancels) host::RequestCancel();
  ASSERT_TRUE(RunUntilTransferEnds(1s));
  EXPECT_EQ(Result().outcome, c.outcome);
  ExpectPortHandedBack();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ZmodemSendEnd,
    ::testing::Values(EndCase{"peer_cancel", Repeat(CAN, 6), false, TAVZMD_PEER_CANCELLED},
                      EndCase{"user_cancel", {}, true, TAVZMD_CANCELLED},
                      // A session ended before the file went is no success.
                      EndCase{"zfin_before_eof", HexHeader(ZFIN), false, TAVZMD_REFUSED}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

TEST_F(ZmodemSendTest, EveryZrposAfterTheFirstCountsAsARetry) {
  const Bytes file = Pattern(3000);
  Start("r.bin", file);
  PeerSend(Zrinit());
  ASSERT_TRUE(ExpectPeerReceives(Offer("r.bin", 3000)));
  PeerSend(HexHeader(ZRPOS));
  ASSERT_TRUE(ExpectPeerReceives(BinHeader(ZDATA)));
  RunUntil([&] { return TavZmdData.wWork == kZsAfterEof; }, 5s);
  TakePeerReceived();
  for (std::uint32_t at : {1024u, 2048u}) {
    PeerSend(HexHeader(ZRPOS, Pos(at)));
    ASSERT_TRUE(ExpectPeerReceives(BinHeader(ZDATA, Pos(at))));
    RunUntil([&] { return TavZmdData.nStateSwitch == ZS_IDLE; }, 5s);
    // After an error the subpackets want acknowledgements, and shrink
    // while errors repeat.
    const Bytes expected = at == 1024 ? Concat({Subpacket(Slice(file, 1024, 1024), ZCRCQ),
                                                Subpacket(Slice(file, 2048, 952), ZCRCE)})
                                      : Concat({Subpacket(Slice(file, 2048, 512), ZCRCQ),
                                                Subpacket(Slice(file, 2560, 440), ZCRCE)});
    EXPECT_EQ(Hex(TakePeerReceived()), Hex(Concat({expected, HexHeader(ZEOF, Pos(3000))})));
  }
  PeerSend(HexHeader(ZRINIT));
  ASSERT_TRUE(ExpectPeerReceives(HexHeader(ZFIN)));
  PeerSend(HexHeader(ZFIN));
  ASSERT_TRUE(ExpectPeerReceives({'O', 'O'}));
  ASSERT_TRUE(RunUntilTransferEnds(1s));
  EXPECT_EQ(Result().outcome, TAVZMD_COMPLETED);
  EXPECT_EQ(Result().retries, 2u);
}

}  // namespace
}  // namespace itest
