// The receiver after loss, damage and silence: time-outs that run on
// silence and ask again, damaged headers answered so that the sender
// resends what is needed, a bound on errors without progress, and the
// peer's cancel wherever it arrives.
#include <gtest/gtest.h>

#include <filesystem>

#include "zmodem_receive_wire.h"

namespace itest {
namespace {

using zwire::Bin;
using zwire::Pattern;
using zwire::Pos;
using zwire::Sub;
using ZrRecovery = ZReceiveTest;

const Bytes kCancelSequence = Concat({Repeat(CAN, 8), Repeat(0x08, 10)});

// A hex header with one digit changed: its CRC no longer holds.
Bytes Damaged(Bytes header) {
  header[6] = header[6] == '0' ? '1' : '0';
  return header;
}

// Offers `name` and delivers its first `size` bytes, leaving the frame ended.
void DeliverStart(ZReceiveTest* t, const std::string& name, long size, const Bytes& data) {
  t->PeerSend(zwire::Offer(name, size));
  ASSERT_TRUE(t->ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  t->PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(data, 'k')}));
  ASSERT_TRUE(
      t->ExpectPeerReceives(zwire::Hex(ZACK, Pos(static_cast<std::uint32_t>(data.size())))));
}

TEST_F(ZrRecovery, SenderStalledInsideASubpacketIsAskedAgainEveryTenSecondsThenTimesOut) {
  Start();
  DeliverStart(this, "s.bin", 3000, Pattern(1000));
  const Bytes sub = Sub(Pattern(1000, 2), 'k');
  PeerSend(Concat({Bin(ZDATA, Pos(1000)), Bytes(sub.begin(), sub.begin() + 200)}));
  RunFor(9800ms);
  EXPECT_EQ(Hex(TakePeerReceived()), "");
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(1000)), 400ms));
  RunFor(9800ms);
  EXPECT_EQ(Hex(TakePeerReceived()), "");
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(1000)), 400ms));
  ASSERT_TRUE(RunUntilTransferEnds(41s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_TIMED_OUT);
}

TEST_F(ZrRecovery, SenderThatResumesAfterTheRepeatedRequestCompletesTheFile) {
  const Bytes file = Pattern(2000);
  Start();
  DeliverStart(this, "r.bin", 2000, Bytes(file.begin(), file.begin() + 1000));
  PeerSend(Bin(ZDATA, Pos(1000)));  // and then nothing: the sender stalls
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(1000)), 11s));
  PeerSend(Concat({Bin(ZDATA, Pos(1000)), Sub(Bytes(file.begin() + 1000, file.end()), 'h'),
                   zwire::Hex(ZEOF, Pos(2000))}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(ReadFile(TempPath("r.bin")), file);
}

// sz answers ZNAK by repeating the header, which our ZNAK to a damaged
// ZEOF made a loop; ZRPOS at our position makes it resend what is needed.
TEST_F(ZrRecovery, DamagedHeaderInTheDataPhaseIsAnsweredWithZrposAtOurPosition) {
  Start();
  DeliverStart(this, "d.bin", 1000, Pattern(1000));
  PeerSend(Damaged(zwire::Hex(ZEOF, Pos(1000))));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(1000))));
  PeerSend(zwire::Hex(ZEOF, Pos(1000)));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(TavZmdCurrentResult().filesDone, 1u);
}

// Between files the answer to a file's end may be lost, or the next offer
// damaged: the ZRINIT goes out again after ten seconds of silence.
TEST_F(ZrRecovery, UnansweredZrinitAfterAFileIsSentAgainAfterTenSeconds) {
  Start();
  DeliverStart(this, "a.bin", 10, Pattern(10));
  PeerSend(zwire::Hex(ZEOF, Pos(10)));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  Bytes offer = zwire::Offer("b.bin", 10);
  offer[offer.size() - 2] ^= 0x01;  // the information's CRC
  PeerSend(offer);
  RunFor(9800ms);
  EXPECT_EQ(Hex(TakePeerReceived()), "");
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer, 400ms));
  PeerSend(zwire::Offer("b.bin", 10));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
}

// After a skipped file the next offer is lost: the silence brings ZRINIT,
// which asks for the offer again, never a second ZSKIP, which would skip it.
TEST_F(ZrRecovery, LostOfferAfterASkipDrawsZrinitNotZskip) {
  WriteTempFile("k.bin", Pattern(10));
  Start(ZOPT_SKIP);
  PeerSend(zwire::Offer("k.bin", 10));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZSKIP)));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer, 11s));
  PeerSend(zwire::Offer("n.bin", 10));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
}

// The answer to a file's end was lost: the sender repeats its ZEOF, and
// gets the same answer without the file counting twice.
TEST_F(ZrRecovery, RepeatedZeofGetsTheZrinitAgain) {
  Start();
  DeliverStart(this, "e.bin", 10, Pattern(10));
  PeerSend(zwire::Hex(ZEOF, Pos(10)));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  PeerSend(zwire::Hex(ZEOF, Pos(10)));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(TavZmdCurrentResult().filesDone, 1u);
}

// Frames of a file already ended (resent on a request that crossed its
// ZEOF) are stale: they draw no request, so the next offer starts at zero.
TEST_F(ZrRecovery, StaleFrameAfterAFileEndedLeavesTheNextOfferAtZero) {
  Start();
  DeliverStart(this, "a.bin", 10, Pattern(10));
  PeerSend(zwire::Hex(ZEOF, Pos(10)));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(Pattern(10), 'k'), zwire::Offer("b.bin", 10)}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(Pattern(10, 3), 'k')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZACK, Pos(10))));
  PeerSend(zwire::Hex(ZEOF, Pos(10)));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(ReadFile(TempPath("b.bin")), Pattern(10, 3));
}

// A sender that ends a skipped file anyway is told to go on to the next.
TEST_F(ZrRecovery, EndOfASkippedFileDrawsZrinit) {
  WriteTempFile("k.bin", Pattern(10));
  Start(ZOPT_SKIP);
  PeerSend(zwire::Offer("k.bin", 10));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZSKIP)));
  PeerSend(zwire::Hex(ZEOF, Pos(10)));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(ReadFile(TempPath("k.bin")), Pattern(10));
}

// The sender's ZFIN was lost and it has gone: the file is complete, so is
// the session, after a bounded wait.
TEST_F(ZrRecovery, LostZfinAfterACompleteFileEndsAsCompleted) {
  Start();
  DeliverStart(this, "f.bin", 10, Pattern(10));
  PeerSend(zwire::Hex(ZEOF, Pos(10)));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  ASSERT_TRUE(RunUntilTransferEnds(31s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_COMPLETED);
  EXPECT_EQ(TavZmdCurrentResult().filesDone, 1u);
  EXPECT_EQ(ReadFile(TempPath("f.bin")), Pattern(10));
}

// The offer said more was coming (files left, or bytes left beyond this
// file): silence after the file is the sender's stall, not the end. The
// ZRINIT is asked again every ten seconds, as inside a file, and after the
// minute the transfer has timed out with the one file it got.
class ZrAnnouncedMore : public ZReceiveTest, public testing::WithParamInterface<const char*> {};

TEST_P(ZrAnnouncedMore, SilenceAfterTheFileIsATimeOut) {
  Start();
  PeerSend(Concat({Bin(ZFILE, {0, 0, 0, 0}), Sub(zwire::Info("f.bin", GetParam()), 'k')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(Pattern(10), 'k'), zwire::Hex(ZEOF, Pos(10))}));
  ASSERT_TRUE(ExpectPeerReceives(Concat({zwire::Hex(ZACK, Pos(10)), zwire::kZrinitAnswer})));
  for (int resend = 0; resend < 5; ++resend) {
    ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer, 11s)) << "re-send " << resend;
  }
  ASSERT_TRUE(RunUntilTransferEnds(11s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_TIMED_OUT);
  EXPECT_EQ(TavZmdCurrentResult().filesDone, 1u);
  EXPECT_EQ(ReadFile(TempPath("f.bin")), Pattern(10));
}

INSTANTIATE_TEST_SUITE_P(Offers, ZrAnnouncedMore,
                         testing::Values("10 0 100644 0 2 20", "10 0 100644 0 1 20",
                                         "10 0 100644 0 0 11"));

// A file's end short of the size its offer announced (the file changed
// under the sender, which ended it where its data stopped): the bytes that
// came are kept, the sender goes on with the next file, and the transfer
// has failed, saying why, even though the rest arrived.
TEST_F(ZrRecovery, EndShortOfTheAnnouncedSizeIsAnIncompleteFile) {
  Start();
  DeliverStart(this, "s.bin", 3000, Pattern(1000));
  PeerSend(zwire::Hex(ZEOF, Pos(1000)));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  DeliverStart(this, "n.bin", 10, Pattern(10, 2));
  PeerSend(zwire::Hex(ZEOF, Pos(10)));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  PeerSend(zwire::Hex(ZFIN));
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  TavZmdResult r{};
  EXPECT_EQ(TavZmdGetResult(&r), TAVZMD_FAILED);
  EXPECT_EQ(r.reason, TAVZMD_REASON_ENDED_SHORT);
  EXPECT_EQ(r.filesDone, 1u);
  // What came of the short file stays in its partial file, not under its name.
  EXPECT_FALSE(std::filesystem::exists(TempPath("s.bin")));
  EXPECT_EQ(ReadFile(TempPath("s.bin.part")), Pattern(1000));
  EXPECT_EQ(ReadFile(TempPath("n.bin")), Pattern(10, 2));
}

// A sender that keeps sending what cannot be taken (here a subpacket longer
// than any we accept) is stopped after a bounded number of tries.
TEST_F(ZrRecovery, ErrorsWithoutProgressEndTheTransferWithTheCancelSequence) {
  Start();
  PeerSend(zwire::Offer("o.bin", 20000));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  const Bytes tooLong = Concat({Bin(ZDATA, Pos(0)), Sub(Pattern(kMaxSubpacketData + 1), 'k')});
  int asked = 0;
  for (; asked < 40 && TavZmdData.hWnd != nullptr; ++asked) {
    PeerSend(tooLong);
    ASSERT_TRUE(RunUntil([this] { return PeerReceived().size() >= kCancelSequence.size(); }, 5s));
    RunTicks(5);
    if (TakePeerReceived() != zwire::Hex(ZRPOS, Pos(0))) break;
  }
  EXPECT_LE(asked, 20);
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_FAILED);
}

TEST_F(ZrRecovery, ErrorLimitSendsTheCancelSequence) {
  Start();
  PeerSend(zwire::Offer("o.bin", 20000));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  Bytes bad = Sub(Pattern(100), 'k');
  bad[0] ^= 0x01;
  const Bytes damaged = Concat({Bin(ZDATA, Pos(0)), bad});
  for (int i = 0; i < 40 && TavZmdData.hWnd != nullptr; ++i) {
    PeerSend(damaged);
    RunTicks(5);
  }
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  const Bytes& got = PeerReceived();
  ASSERT_GE(got.size(), kCancelSequence.size());
  EXPECT_EQ(Hex(Bytes(got.end() - static_cast<long>(kCancelSequence.size()), got.end())),
            Hex(kCancelSequence));
}

TEST_F(ZrRecovery, OverlongFileNameIsRefusedWithZskipAtOnce) {
  Start();
  PeerSend(Concat({Bin(ZFILE), Sub(zwire::Info(std::string(5000, 'n'), "6 0 100644"), 'k')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZSKIP), 1s));
  EXPECT_EQ(TavZmdCurrentResult().filesRefused, 1u);
  PeerSend(zwire::Offer("ok.bin", 5));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
}

// lrzsz's sz interrupted mid-file: CANs and backspaces inside a subpacket.
struct CancelCase {
  const char* label;
  std::size_t cut;  // bytes of the subpacket sent before the cancel
};
const CancelCase kCancels[] = {{"in_the_data", 300}, {"after_the_end_byte", 0}};

class ZrPeerCancel : public ZReceiveTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(ZrPeerCancel, EndsTheTransferAtOnce) {
  Start();
  DeliverStart(this, "c.bin", 5000, Pattern(1000));
  const Bytes sub = Sub(Pattern(1000, 2), 'i');
  const std::size_t cut = GetParam().cut != 0 ? GetParam().cut : sub.size() - 2;
  PeerSend(Concat({Bin(ZDATA, Pos(1000)), Bytes(sub.begin(), sub.begin() + static_cast<long>(cut)),
                   kCancelSequence}));
  ASSERT_TRUE(RunUntilTransferEnds(1s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_PEER_CANCELLED);
}

INSTANTIATE_TEST_SUITE_P(Where, ZrPeerCancel, ::testing::ValuesIn(kCancels),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace itest
