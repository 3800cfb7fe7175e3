// XMODEM send against a scripted receiver, byte by byte on virtual time.
#include <gtest/gtest.h>

#include "api/entry_points.h"
#include "platform/file_faults.h"
#include "session/tavzmd_data.h"
#include "support/transfer_fixture.h"
#include "support/xmodem_wire.h"

namespace itest {
namespace {

// Runs an XMODEM send on the fixture's virtual time while each case plays the receiver by hand. A
// case starts the transfer, sees it stay silent, then queues reply bytes with PeerSend and demands
// the exact bytes they draw. The opening byte picks the block check, 'C' for CRC or NAK for a
// checksum, and later replies move the sender on step by step. Cases that loop call TearDown and
// SetUp in each pass, because gtest has already set the fixture up once and a pass must not
// inherit the last one's session.
class XmodemSend : public TransferFixture {
 protected:
  void Start(const XmodemEntry& entry, const Bytes& file) {
    ASSERT_EQ(StartXmodem(entry, "out.bin", file), 1);
    RunTicks(2);  // the sender speaks only when asked
    ASSERT_TRUE(PeerReceived().empty());
  }
  // Acknowledges the last block: EOT follows; NAK it once, then ACK.
  void FinishAfterLastBlock() {
    // The caller has consumed the last block but not acknowledged it; an ACK sent earlier would
    // leave this one to answer the EOT.
    PeerSend({ACK});
    ASSERT_TRUE(ExpectPeerReceives({EOT}));
    PeerSend({NAK});
    ASSERT_TRUE(ExpectPeerReceives({EOT}));
    PeerSend({ACK});
    ASSERT_TRUE(RunUntilTransferEnds());
  }
  int Outcome() {
    TavZmdResult r{};
    return TavZmdGetResult(&r);
  }
};

TEST_F(XmodemSend, ACrcReceiverGetsBlocksOfTheModesSize) {
  // 2000 bytes at 1024 take two blocks, the second holding 976; 200 at 128 also take two; 100
  // bytes from the 1K entry still travel in a 1024-byte block.
  const struct {
    const XmodemEntry* entry;
    std::size_t size;
    std::size_t block;
  } cases[] = {{&Xs1K(), 2000, 1024}, {&XsCrc(), 200, 128}, {&Xs1K(), 100, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entry->name) + " " + std::to_string(c.size));
    TearDown();
    SetUp();
    const Bytes file = Data(c.size, 1, 13);
    Start(*c.entry, file);
    PeerSend({'C'});
    unsigned number = 1;
    for (std::size_t at = 0; at < c.size; at += c.block, ++number) {
      // The opening 'C' draws block 1, so only later blocks need an ACK for the one before; the
      // last stays unacknowledged for FinishAfterLastBlock.
      if (number > 1) PeerSend({ACK});
      ASSERT_TRUE(
          ExpectPeerReceives(XmodemBlock(number, Slice(file, at, c.block), true, c.block == 1024)));
    }
    FinishAfterLastBlock();
    EXPECT_EQ(Outcome(), TAVZMD_COMPLETED);
  }
}

TEST_F(XmodemSend, ANakReceiverGetsChecksumBlocksThroughout) {
  // The 1K entry is here too: after an opening NAK it also sends 128-byte checksum blocks, so 300
  // bytes go as 128, 128 and 44.
  for (const XmodemEntry* entry : {&XsCrc(), &Xs1K()}) {
    SCOPED_TRACE(entry->name);
    TearDown();
    SetUp();
    const Bytes file = Data(300, 2, 13);
    Start(*entry, file);
    PeerSend({NAK});
    ASSERT_TRUE(ExpectPeerReceives(XmodemBlock(1, Slice(file, 0, 128), false)));
    EXPECT_EQ(TavZmdData.nPrtMode, PRT_XMODEM_SUM_S);
    ASSERT_FALSE(progress_.events.empty());
    EXPECT_EQ(progress_.events.back().state.done, 128);
    PeerSend({ACK});
    ASSERT_TRUE(ExpectPeerReceives(XmodemBlock(2, Slice(file, 128, 128), false)));
    PeerSend({ACK});
    ASSERT_TRUE(ExpectPeerReceives(XmodemBlock(3, Slice(file, 256, 128), false)));
    FinishAfterLastBlock();
    EXPECT_EQ(Outcome(), TAVZMD_COMPLETED);
    // Neither the opening NAK nor the first EOT's NAK is a retry.
    TavZmdResult r{};
    TavZmdGetResult(&r);
    EXPECT_EQ(r.retries, 0u);
    EXPECT_EQ(r.blocks, 3u);
  }
}

// Our cancel goes out at once and again at the receiver's next answer: a
// receiver that read the first one inside a block, or dropped it as it
// answered the block, still stops. A receiver that stays silent ends it
// after a bound.
TEST_F(XmodemSend, OurCancelIsRepeatedAtTheReceiversNextAnswer) {
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "answered" : "silent");
    TearDown();
    SetUp();
    const Bytes file = Data(3000, 2, 13);
    Start(Xs1K(), file);
    PeerSend({'C'});
    ASSERT_TRUE(ExpectPeerReceives(XmodemBlock(1, Slice(file, 0, 1024), true, true)));
    win::SendMessageA(TavZmdData.hWnd, kCancelMsg, 0, 0);
    // SendMessageA returns only after the message is handled, so the CANs must be there before
    // another tick runs.
    EXPECT_EQ(TakePeerReceived(), Repeat(CAN, 8));
    RunTicks(3);
    EXPECT_TRUE(PeerReceived().empty());
    if (answers) PeerSend({ACK});
    ASSERT_TRUE(RunUntilTransferEnds(3s));
    // The ACK draws eight more CANs; with no answer nothing more is sent, and the transfer still
    // has to end within three seconds.
    EXPECT_EQ(TakePeerReceived(), answers ? Repeat(CAN, 8) : Bytes{});
    EXPECT_EQ(Outcome(), TAVZMD_CANCELLED);
  }
}

TEST_F(XmodemSend, AnEmptyFileEndsAtTheFirstRequestEitherWay) {
  for (unsigned char opening : Bytes{'C', NAK}) {
    SCOPED_TRACE(opening);
    TearDown();
    SetUp();
    Start(XsCrc(), {});
    PeerSend({opening});
    ASSERT_TRUE(ExpectPeerReceives({EOT}));
    PeerSend({ACK});
    ASSERT_TRUE(RunUntilTransferEnds());
    EXPECT_EQ(Outcome(), TAVZMD_COMPLETED);
  }
}

TEST_F(XmodemSend, BlockNumbersWrapAfter255) {
  const Bytes file = Data(257 * 128, 3, 13);
  Start(XsCrc(), file);
  PeerSend({'C'});
  for (unsigned n = 1; n <= 257; ++n) {
    if (n > 1) PeerSend({ACK});
    // Block 256 carries number 0 and block 257 number 1, while the slice uses the unmasked n:
    // block 257 must hold bytes 32768 to 32895.
    ASSERT_TRUE(ExpectPeerReceives(XmodemBlock(n & 0xFF, Slice(file, (n - 1) * 128, 128), true)))
        << n;
  }
  FinishAfterLastBlock();
}

TEST_F(XmodemSend, TenNaksInARowForOneBlockGiveUpWithCan) {
  const Bytes file = Data(400, 4, 13);
  Start(XsCrc(), file);
  PeerSend({'C'});
  const Bytes block1 = XmodemBlock(1, Slice(file, 0, 128), true);
  ASSERT_TRUE(ExpectPeerReceives(block1));
  // Nine NAKs, then an ACK: the count starts again for the next block.
  for (int i = 0; i < 9; ++i) {
    PeerSend({NAK});
    ASSERT_TRUE(ExpectPeerReceives(block1)) << i;
  }
  PeerSend({ACK});
  const Bytes block2 = XmodemBlock(2, Slice(file, 128, 128), true);
  ASSERT_TRUE(ExpectPeerReceives(block2));
  // Had block 1's nine NAKs still counted, the first NAK here would be the tenth and draw CANs
  // instead of block 2.
  for (int i = 0; i < 9; ++i) {
    PeerSend({NAK});
    ASSERT_TRUE(ExpectPeerReceives(block2)) << i;
  }
  PeerSend({NAK});
  ASSERT_TRUE(ExpectPeerReceives({CAN, CAN}));
  ASSERT_TRUE(RunUntilTransferEnds());
  EXPECT_EQ(Outcome(), TAVZMD_FAILED);
}

TEST_F(XmodemSend, SeveralWaitingRepliesAreTakenOneAtATimeInOrder) {
  const Bytes file = Data(500, 6, 13);
  Start(XsCrc(), file);
  PeerSend({'C', ACK, ACK});
  // The three replies wait together; each draws exactly one block, in order.
  ASSERT_TRUE(ExpectPeerReceives(Concat({XmodemBlock(1, Slice(file, 0, 128), true),
                                         XmodemBlock(2, Slice(file, 128, 128), true),
                                         XmodemBlock(3, Slice(file, 256, 128), true)})));
  // The file has a fourth block of 116 bytes, so silence here means that it waits for an ACK of
  // its own.
  RunTicks(3);
  EXPECT_TRUE(PeerReceived().empty());
}

TEST_F(XmodemSend, TheEotWaitsForItsAnswer) {
  const struct {
    const char* what;
    Bytes answer;  // empty: silence
    int outcome;
  } cases[] = {
      {"silence then ACK", {}, TAVZMD_COMPLETED},
      {"CAN", {CAN}, TAVZMD_PEER_CANCELLED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Start(XsCrc(), Data(10, 7, 13));
    PeerSend({'C'});
    ASSERT_TRUE(ExpectPeerReceives(XmodemBlock(1, Data(10, 7, 13), true)));
    PeerSend({ACK});
    ASSERT_TRUE(ExpectPeerReceives({EOT}));
    if (c.answer.empty()) {
      const win::Nanos sent = Now();
      // The EOT must come again by itself, no sooner than ten seconds after the first was seen and
      // within eleven.
      ASSERT_TRUE(ExpectPeerReceives({EOT}, 11s));
      EXPECT_GE(Now() - sent, 10s);
      PeerSend({ACK});
    } else {
      PeerSend(c.answer);
    }
    ASSERT_TRUE(RunUntilTransferEnds());
    EXPECT_EQ(Outcome(), c.outcome);
  }
}

TEST_F(XmodemSend, TenEotsWithoutAnAckFail) {
  Start(XsCrc(), Data(10, 8, 13));
  PeerSend({'C'});
  ASSERT_TRUE(ExpectPeerReceives(XmodemBlock(1, Data(10, 8, 13), true)));
  PeerSend({ACK});
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(ExpectPeerReceives({EOT})) << i;
    // Nine NAKs each draw the next EOT; the tenth is sent after the loop, where the transfer must
    // end and no eleventh EOT is awaited.
    if (i < 9) PeerSend({NAK});
  }
  PeerSend({NAK});
  ASSERT_TRUE(RunUntilTransferEnds());
  EXPECT_EQ(Outcome(), TAVZMD_FAILED);
}

TEST_F(XmodemSend, AFailedReadCancelsInsteadOfPassingForTheEnd) {
  const Bytes file = Data(400, 10, 13);
  Start(XsCrc(), file);
  PeerSend({'C'});
  ASSERT_TRUE(ExpectPeerReceives(XmodemBlock(1, Slice(file, 0, 128), true)));
  // Set only after block 1 is out, so that the read for block 2 is the one that fails.
  win::SetFileFaultForTests(TavZmdData.hFile, true, false);
  PeerSend({ACK});
  // 272 bytes are still unsent, so an EOT here would pass a cut file off as complete.
  ASSERT_TRUE(ExpectPeerReceives({CAN, CAN}));
  ASSERT_TRUE(RunUntilTransferEnds());
  EXPECT_EQ(Outcome(), TAVZMD_FILE_ERROR);
}

}  // namespace
}  // namespace itest
