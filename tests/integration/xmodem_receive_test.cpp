// XMODEM receive against a scripted sender, byte by byte on virtual time.
#include <gtest/gtest.h>

#include <filesystem>

#include "api/entry_points.h"
#include "platform/file_faults.h"
#include "session/tavzmd_data.h"
#include "support/transfer_fixture.h"
#include "support/xmodem_wire.h"

namespace itest {
namespace {

class XmodemReceive : public TransferFixture {
 protected:
  // Starts a receive with the given option; the start byte is checked.
  void Start(const XmodemEntry& entry, int option = 0) {
    // The path has to be queued before the start, so that the answer is ready when the receive
    // asks for it.
    ui_.PushPath(TempPath("in.bin"));
    ASSERT_EQ(entry.start(caller_, dir_.c_str(), option), 1);
    ASSERT_TRUE(ExpectPeerReceives({entry.startByte}));
  }
  // Sends EOT, expects NAK; EOT again, expects ACK and the end.
  void FinishWithEot() {
    // A single EOT may be noise, so the receiver asks for it again and takes only the second as
    // the end.
    PeerSend({EOT});
    ASSERT_TRUE(ExpectPeerReceives({NAK}));
    PeerSend({EOT});
    ASSERT_TRUE(ExpectPeerReceives({ACK}));
    ASSERT_TRUE(RunUntilTransferEnds());
  }
  Bytes Stored() { return ReadFile(TempPath("in.bin")); }
  int Outcome() {
    TavZmdResult r{};
    return TavZmdGetResult(&r);
  }
};

// The 200 bytes go out as 128 and 72. The second block is filled with 56 bytes of 0x1A, and the
// receiver, which can't tell fill from data, stores all 256.
TEST_F(XmodemReceive, StoresWholeBlocksWithTheirFill) {
  Start(XrCrc());
  const Bytes file = Data(200, 3);
  PeerSend(XmodemBlock(1, Bytes(file.begin(), file.begin() + 128), true));
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
  PeerSend(XmodemBlock(2, Bytes(file.begin() + 128, file.end()), true));
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
  FinishWithEot();
  Bytes expected = file;
  expected.resize(256, 0x1A);
  EXPECT_EQ(Stored(), expected);
  EXPECT_EQ(Outcome(), TAVZMD_COMPLETED);
  EXPECT_EQ(TavZmdData.hWnd, nullptr);
}

// The NAK that opened this receive asks for checksums, yet the 1K block comes with a CRC and must
// be checked by it.
TEST_F(XmodemReceive, AcceptsA1KBlockInChecksumMode) {
  Start(XrSum());
  const Bytes data = Data(1024, 9);
  PeerSend(XmodemBlock(1, data, true, true));
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
  FinishWithEot();
  EXPECT_EQ(Stored(), data);
}

TEST_F(XmodemReceive, BlockNumbersWrapFrom255ToZero) {
  Start(XrSum());
  Bytes expected;
  // Block 256 goes out as number 0 and block 257 as number 1. The last is byte for byte the same
  // as block 1, but it must be stored, because the block before it was number 0.
  for (unsigned n = 1; n <= 257; ++n) {
    const Bytes data = Data(128, static_cast<unsigned char>(n));
    PeerSend(XmodemBlock(n & 0xFF, data, false));
    ASSERT_TRUE(ExpectPeerReceives({ACK})) << "block " << n;
    expected.insert(expected.end(), data.begin(), data.end());
  }
  FinishWithEot();
  EXPECT_EQ(Stored(), expected);
}

TEST_F(XmodemReceive, RefusesDamagedAndOutOfSequenceBlocks) {
  Start(XrCrc());
  Bytes bad = XmodemBlock(1, Data(128, 1), true);
  // Offset 50 is data byte 47, behind the three header bytes. The CRC is left as it was, so it no
  // longer fits.
  bad[50] ^= 0x01;
  Bytes wrongComplement = XmodemBlock(1, Data(128, 1), true);
  // The right complement of block number 1 is 0xFE.
  wrongComplement[2] = 0x00;
  const struct {
    const char* what;
    Bytes block;
  } cases[] = {{"bad crc", bad},
               {"bad complement", wrongComplement},
               {"skipped number", XmodemBlock(2, Data(128, 1), true)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PeerSend(c.block);
    ASSERT_TRUE(ExpectPeerReceives({NAK}));
  }
  // A good block 1 is still the one expected: none of the refusals moved the block number or left
  // data in the file.
  PeerSend(XmodemBlock(1, Data(128, 1), true));
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
  FinishWithEot();
  EXPECT_EQ(Stored(), Data(128, 1));
}

// Without the second ACK the sender would go on repeating block 1; writing it twice would shift
// the rest of the file.
TEST_F(XmodemReceive, RepeatedBlockIsAcknowledgedAndNotWrittenAgain) {
  Start(XrCrc());
  PeerSend(XmodemBlock(1, Data(128, 1), true));
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
  // The sender did not get that ACK and sends block 1 again.
  PeerSend(XmodemBlock(1, Data(128, 1), true));
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
  PeerSend(XmodemBlock(2, Data(128, 2), true));
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
  FinishWithEot();
  EXPECT_EQ(Stored(), Concat({Data(128, 1), Data(128, 2)}));
}

TEST_F(XmodemReceive, AcknowledgementTimingFollowsTheOption) {
  const struct {
    int option;
    Bytes afterGoodBlock;
    Bytes afterBadBlock;
  } cases[] = {
      {0, {ACK}, {NAK}},
      {1, {ACK}, {ACK, NAK}},  // ACK when the block starts, NAK once it proves bad
      {2, {}, {NAK}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    // The framework has already run SetUp and will run TearDown after the body, so each round
    // tears down first and the calls stay paired.
    TearDown();
    SetUp();
    Start(XrCrc(), c.option);
    PeerSend(XmodemBlock(1, Data(128, 1), true));
    ASSERT_TRUE(ExpectPeerReceives(c.afterGoodBlock));
    Bytes bad = XmodemBlock(2, Data(128, 2), true);
    // Only data is damaged. The header stays good, which is why option 1 still acknowledges the
    // start of this block.
    bad[10] ^= 0xFF;
    PeerSend(bad);
    ASSERT_TRUE(ExpectPeerReceives(c.afterBadBlock));
    // A few more ticks give a surplus reply time to show up.
    RunTicks(5);
    EXPECT_TRUE(PeerReceived().empty()) << Hex(PeerReceived());
    FinishWithEot();
    EXPECT_EQ(Stored(), Data(128, 1));
  }
}

TEST_F(XmodemReceive, GathersABlockSplitAcrossNotificationsAndLeavesTheRestQueued) {
  Start(XrCrc());
  const Bytes block = XmodemBlock(1, Data(128, 5), true);
  // The block has 3 + 128 + 2 = 133 bytes, so it arrives as 19 pieces of 7 with a tick after each.
  for (std::size_t i = 0; i < block.size(); i += 7) {
    PeerSend(Bytes(block.begin() + static_cast<long>(i),
                   block.begin() + static_cast<long>(std::min(block.size(), i + 7))));
    RunTicks(1);
  }
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
  // A whole block and the first EOT arrive together: the EOT waits its turn.
  PeerSend(Concat({XmodemBlock(2, Data(128, 6), true), {EOT}}));
  ASSERT_TRUE(ExpectPeerReceives({ACK, NAK}));
  // The first EOT has already had its NAK, so only the second is sent here and FinishWithEot
  // doesn't fit.
  PeerSend({EOT});
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
  ASSERT_TRUE(RunUntilTransferEnds());
  EXPECT_EQ(Stored(), Concat({Data(128, 5), Data(128, 6)}));
}

TEST_F(XmodemReceive, TheEndClosesTheFileOnceAndClearsItsHandle) {
  Start(Xr1K());
  PeerSend({EOT});
  ASSERT_TRUE(ExpectPeerReceives({NAK}));
  // The file must stay open after the first EOT, as more blocks may still follow.
  EXPECT_NE(TavZmdData.hFile, 0);
  PeerSend({EOT});
  EXPECT_TRUE(RunUntil([] { return TavZmdData.hFile == 0; }, 2s));
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
  ASSERT_TRUE(RunUntilTransferEnds());
  // The handle alone would read 0 even if the file had been left open; the count shows it was
  // closed.
  EXPECT_EQ(win::OpenFileCount(), 0);
}

TEST_F(XmodemReceive, CanFromTheSenderEndsAsCancelledByThePeer) {
  const Bytes ends[] = {{CAN, CAN}, {EOT, CAN}};
  for (const Bytes& end : ends) {
    SCOPED_TRACE(Hex(end));
    TearDown();
    SetUp();
    Start(XrCrc());
    PeerSend(XmodemBlock(1, Data(128, 1), true));
    ASSERT_TRUE(ExpectPeerReceives({ACK}));
    PeerSend(end);
    ASSERT_TRUE(RunUntilTransferEnds());
    // Arriving together, the two are one end: no NAK between them.
    EXPECT_EQ(TakePeerReceived(), (Bytes{ACK}));
    EXPECT_EQ(Outcome(), TAVZMD_PEER_CANCELLED);
    // What came stays in the partial file; nothing stands under the name.
    EXPECT_EQ(ReadFile(TempPath("in.bin.part")), Data(128, 1));
    EXPECT_FALSE(std::filesystem::exists(TempPath("in.bin")));
  }
}

TEST_F(XmodemReceive, AFailedWriteDrawsOurCancelAndEndsAsAFileError) {
  Start(XrCrc());
  win::SetFileFaultForTests(TavZmdData.hFile, false, true);
  PeerSend(XmodemBlock(1, Data(128, 1), true));
  ASSERT_TRUE(RunUntilTransferEnds());
  // Enough CAN in a row for any sender to stop, and no ACK after them.
  EXPECT_EQ(TakePeerReceived(), Repeat(CAN, 8));
  EXPECT_EQ(Outcome(), TAVZMD_FILE_ERROR);
}

// A device is written as it is, never replaced: here its held bytes reach
// it at the close, where it is full.
TEST_F(XmodemReceive, ADeviceThatCannotTakeTheFileEndsWithCanNotAck) {
  ui_.PushPath("/dev/full");
  ASSERT_EQ(XrCrc().start(caller_, dir_.c_str(), 0), 1);
  ASSERT_TRUE(ExpectPeerReceives({'C'}));
  PeerSend(XmodemBlock(1, Data(128, 1), true));
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
  PeerSend({EOT});
  ASSERT_TRUE(ExpectPeerReceives({NAK}));
  PeerSend({EOT});
  ASSERT_TRUE(RunUntilTransferEnds());
  EXPECT_EQ(TakePeerReceived(), (Bytes{CAN, CAN}));
  EXPECT_EQ(Outcome(), TAVZMD_FILE_ERROR);
  EXPECT_FALSE(std::filesystem::is_regular_file("/dev/full"));
  EXPECT_FALSE(std::filesystem::exists("/dev/full.part"));
}

TEST_F(XmodemReceive, AFileThatCannotBeCompletedOnDiskEndsWithCanNotAck) {
  // The partial file cannot take the name: a directory came to stand there.
  Start(XrCrc());
  PeerSend(XmodemBlock(1, Data(128, 1), true));
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
  std::filesystem::create_directory(TempPath("in.bin"));
  WriteTempFile("in.bin/inside", {1});
  PeerSend({EOT});
  ASSERT_TRUE(ExpectPeerReceives({NAK}));
  PeerSend({EOT});
  ASSERT_TRUE(RunUntilTransferEnds());
  EXPECT_EQ(TakePeerReceived(), (Bytes{CAN, CAN}));
  EXPECT_EQ(Outcome(), TAVZMD_FILE_ERROR);
  EXPECT_EQ(ReadFile(TempPath("in.bin.part")), Data(128, 1));
}

TEST_F(XmodemReceive, SilenceDrawsTheStartByteThenNakThenGivesUp) {
  Start(XrSum());
  const win::Nanos start = Now();
  // Before any block the start byte is repeated.
  ASSERT_TRUE(ExpectPeerReceives({NAK}, 11s));
  EXPECT_GE(Now() - start, 10s);
  PeerSend(XmodemBlock(1, Data(128, 1), false));
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
  // A partial block is dropped at the time-out, and NAK asks for it again.
  const Bytes block2 = XmodemBlock(2, Data(128, 2), false);
  PeerSend(Bytes(block2.begin(), block2.begin() + 40));
  ASSERT_TRUE(ExpectPeerReceives({NAK}, 11s));
  PeerSend(block2);
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
  for (int i = 1; i < 10; ++i) ASSERT_TRUE(ExpectPeerReceives({NAK}, 11s)) << i;
  ui_.Push(win::IDOK);
  ASSERT_TRUE(ExpectPeerReceives({CAN, CAN}, 11s));
  ASSERT_TRUE(RunUntilTransferEnds());
  EXPECT_EQ(Outcome(), TAVZMD_TIMED_OUT);
  ASSERT_FALSE(ui_.Asked().empty());
  EXPECT_EQ(ui_.Asked().back().kind, win::QuestionKind::MessageBox);
  EXPECT_EQ(ReadFile(TempPath("in.bin.part")), Concat({Data(128, 1), Data(128, 2)}));
  EXPECT_FALSE(std::filesystem::exists(TempPath("in.bin")));
}

}  // namespace
}  // namespace itest
