// The ZMODEM sender against a receiver whose frames are lost, stale or
// unexpected: stale positions before the offer, the end of the session
// when the last frames go missing, a skipped file, headers re-sent on ZNAK
// or silence, a refusal, and positions the file cannot have.
#include <gtest/gtest.h>

#include "host/progress/progress.h"
#include "zmodem_send_wire.h"

namespace itest {
namespace {

const Bytes kCancel = Concat({Repeat(CAN, 8), Repeat(BS, 10)});

class ZmodemSendRecovery : public ZmodemSendTest {
 protected:
  // Offer, position 0, the whole file, and ZEOF at its length.
  void SendWholeFile(const std::string& name, const Bytes& file) {
    Start(name, file);
    PeerSend(Zrinit());
    ASSERT_TRUE(ExpectPeerReceives(Offer(name, static_cast<long>(file.size()))));
    PeerSend(HexHeader(ZRPOS));
    ASSERT_TRUE(ExpectPeerReceives(
        Concat({BinHeader(ZDATA), Subpacket(file, ZCRCE),
                HexHeader(ZEOF, Pos(static_cast<std::uint32_t>(file.size())))})));
  }
  // ... and the receiver's acknowledgement of the end, answered with ZFIN.
  void SendAndAcknowledge(const std::string& name, const Bytes& file) {
    SendWholeFile(name, file);
    PeerSend(HexHeader(ZRINIT));
    ASSERT_TRUE(ExpectPeerReceives(HexHeader(ZFIN)));
  }
};

// Left on the line by an earlier receiver: positions for a file never offered.
TEST_F(ZmodemSendRecovery, StalePositionsBeforeTheOfferAreIgnored) {
  const Bytes file = Pattern(300);
  Start("st.bin", file);
  PeerSend(Concat({HexHeader(ZRPOS, Pos(0x3d0a6bf0)), HexHeader(ZRPOS, Pos(0x3d0a6bf0)),
                   HexHeader(ZRPOS, Pos(0))}));
  RunFor(1s);
  EXPECT_TRUE(TakePeerReceived().empty());
  EXPECT_EQ(TavZmdData.wWork, kZsBeforeEof);
  PeerSend(Zrinit());
  ASSERT_TRUE(ExpectPeerReceives(Offer("st.bin", 300)));
  PeerSend(HexHeader(ZRPOS));
  ASSERT_TRUE(ExpectPeerReceives(
      Concat({BinHeader(ZDATA), Subpacket(file, ZCRCE), HexHeader(ZEOF, Pos(300))})));
}

// ZFIN without the acknowledgement of the end: the peer never said it has
// the file.
TEST_F(ZmodemSendRecovery, AZfinAfterAnUnacknowledgedZeofIsNoCompletion) {
  SendWholeFile("u.bin", Pattern(100));
  PeerSend(HexHeader(ZFIN));
  ASSERT_TRUE(ExpectPeerReceives({'O', 'O'}));
  ASSERT_TRUE(RunUntilTransferEnds(1s));
  EXPECT_NE(Result().outcome, TAVZMD_COMPLETED);
  EXPECT_EQ(Result().filesDone, 0u);
}

// The receiver took the file and acknowledged its end; what is lost after
// that does not undo it.
TEST_F(ZmodemSendRecovery, AMissingLastZfinStillEndsCompletedInBoundedTime) {
  SendAndAcknowledge("m.bin", Pattern(100));
  const win::Nanos started = Now();
  ASSERT_TRUE(RunUntilTransferEnds(40s));
  EXPECT_LE(Now() - started, 25s);
  EXPECT_EQ(Result().outcome, TAVZMD_COMPLETED);
  EXPECT_EQ(Result().filesDone, 1u);
  EXPECT_EQ(Result().bytes, 100);
  ExpectPortHandedBack();
}

TEST_F(ZmodemSendRecovery, ALineCutDuringTheClosingExchangeStillEndsCompleted) {
  SendAndAcknowledge("c.bin", Pattern(100));
  ClosePeer();
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  EXPECT_EQ(Result().outcome, TAVZMD_COMPLETED);
  EXPECT_EQ(Result().filesDone, 1u);
}

TEST_F(ZmodemSendRecovery, ASkipOfTheOnlyFileEndsTheSessionAtOnce) {
  Start("skip.bin", Pattern(100));
  PeerSend(Zrinit());
  ASSERT_TRUE(ExpectPeerReceives(Offer("skip.bin", 100)));
  PeerSend(HexHeader(ZSKIP));
  ASSERT_TRUE(ExpectPeerReceives(HexHeader(ZFIN), 100ms));
  // A receiver that asks for the next file meanwhile gets ZFIN again, never
  // the same offer.
  RunFor(3s);
  PeerSend(HexHeader(ZRINIT));
  ASSERT_TRUE(ExpectPeerReceives(HexHeader(ZFIN), 100ms));
  PeerSend(HexHeader(ZFIN));
  ASSERT_TRUE(ExpectPeerReceives({'O', 'O'}));
  ASSERT_TRUE(RunUntilTransferEnds(1s));
  const TavZmdResult r = Result();
  EXPECT_EQ(r.outcome, TAVZMD_SKIPPED);
  EXPECT_EQ(r.filesSkipped, 1u);
  EXPECT_EQ(r.filesDone, 0u);
  ExpectPortHandedBack();
}

// The header the sender waits on an answer to, what brings it there, and
// how the wait is broken.
struct ResendCase {
  const char* name;
  int phase;  // 0 the offer, 1 ZEOF, 2 ZFIN
  bool byZnak;
};

class ZmodemSendResend : public ZmodemSendRecovery,
                         public ::testing::WithParamInterface<ResendCase> {};

TEST_P(ZmodemSendResend, TheLastHeaderGoesAgainOnZnakOrSilence) {
  const ResendCase& c = GetParam();
  const Bytes file = Pattern(100);
  Bytes last;
  if (c.phase == 0) {
    Start("r.bin", file);
    PeerSend(Zrinit());
    last = Offer("r.bin", 100);
    ASSERT_TRUE(ExpectPeerReceives(last));
  } else if (c.phase == 1) {
    SendWholeFile("r.bin", file);
    last = HexHeader(ZEOF, Pos(100));
  } else {
    SendAndAcknowledge("r.bin", file);
    last = HexHeader(ZFIN);
  }
  if (c.byZnak) {
    RunFor(3s);
    PeerSend(HexHeader(ZNAK));
    ASSERT_TRUE(ExpectPeerReceives(last, 100ms));
  } else {
    RunFor(9s);
    EXPECT_TRUE(PeerReceived().empty());
    ASSERT_TRUE(ExpectPeerReceives(last, 2s));
  }
  EXPECT_EQ(TavZmdCurrentResult().retries, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, ZmodemSendResend,
    ::testing::Values(ResendCase{"offer_znak", 0, true}, ResendCase{"offer_silence", 0, false},
                      ResendCase{"zeof_znak", 1, true}, ResendCase{"zeof_silence", 1, false},
                      ResendCase{"zfin_znak", 2, true}, ResendCase{"zfin_silence", 2, false}),
    [](const ::testing::TestParamInfo<ResendCase>& info) { return info.param.name; });

// A receiver that stays silent is given up on after a bounded number of
// re-sent offers, with the cancel sequence.
TEST_F(ZmodemSendRecovery, AnOfferNeverAnsweredEndsTimedOut) {
  Start("n.bin", Pattern(100));
  PeerSend(Zrinit());
  ASSERT_TRUE(ExpectPeerReceives(Offer("n.bin", 100)));
  const win::Nanos started = Now();
  ASSERT_TRUE(RunUntilTransferEnds(120s));
  EXPECT_LE(Now() - started, 70s);
  const Bytes got = TakePeerReceived();
  EXPECT_EQ(Hex(Slice(got, got.size() - kCancel.size(), kCancel.size())), Hex(kCancel));
  EXPECT_EQ(Result().outcome, TAVZMD_TIMED_OUT);
}

TEST_F(ZmodemSendRecovery, AZabortAfterTheOfferEndsTheTransferAsRefused) {
  Start("big.bin", Pattern(100));
  PeerSend(Zrinit());
  ASSERT_TRUE(ExpectPeerReceives(Offer("big.bin", 100)));
  PeerSend(HexHeader(ZABORT));
  ASSERT_TRUE(RunUntilTransferEnds(1s));
  EXPECT_EQ(Result().outcome, TAVZMD_REFUSED);
  EXPECT_EQ(Result().filesRefused, 1u);
  ExpectPortHandedBack();
}

// At the file's length is the end (a complete file resumed); beyond it the
// receiver holds something else, and no ZEOF may pass it for the end.
TEST_F(ZmodemSendRecovery, APositionBeyondTheEndFailsTheFile) {
  OfferAndPosition("p.bin", Pattern(100), 100);
  EXPECT_EQ(Hex(Step()), Hex(Concat({Subpacket({}, ZCRCE), HexHeader(ZEOF, Pos(100))})));
  Deliver(HexHeader(ZRPOS, Pos(5000)));
  EXPECT_EQ(Hex(Step()), Hex(kCancel));
  ASSERT_TRUE(RunUntilTransferEnds(1s));
  EXPECT_TRUE(TakePeerReceived().empty());
  EXPECT_EQ(Result().outcome, TAVZMD_FAILED);
  EXPECT_EQ(Result().filesDone, 0u);
}

// A receiver that asks for the same place again and again: the line cannot
// carry the data, and the sender gives up with the cancel sequence instead
// of trying for ever.
TEST_F(ZmodemSendRecovery, RequestsWithoutProgressEndTheTransferAsFailed) {
  Start("h.bin", Pattern(50000));
  PeerSend(Zrinit());
  ASSERT_TRUE(ExpectPeerReceives(Offer("h.bin", 50000)));
  int requests = 0;
  while (TavZmdData.hWnd && requests < 40) {
    PeerSend(HexHeader(ZRPOS, Pos(2048)));
    ++requests;
    RunFor(1s);
  }
  EXPECT_EQ(TavZmdData.hWnd, nullptr);
  EXPECT_LE(requests, 25);
  const Bytes got = TakePeerReceived();
  ASSERT_GE(got.size(), kCancel.size());
  EXPECT_EQ(Hex(Slice(got, got.size() - kCancel.size(), kCancel.size())), Hex(kCancel));
  EXPECT_EQ(Result().outcome, TAVZMD_FAILED);
}

}  // namespace
}  // namespace itest
