// ZDATA frames into the open file: subpacket ends and their answers,
// damaged and split subpackets, positions that do not match, and ZEOF.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/file_size_limit.h"
#include "zmodem_receive_wire.h"

namespace itest {
namespace {

using zwire::Bin;
using zwire::Pattern;
using zwire::Pos;
using zwire::Sub;
using ZrData = ZReceiveTest;

// Each 'i' subpacket is awaited through lDoneSize, since no answer marks its arrival, and leaves
// the frame open in ZR_ZDATA. After 3 x 1024 = 3072 bytes the 'h' subpacket adds 500 and returns
// the receiver to ZR_HEADER.
TEST_F(ZrData, ZcrcgStreamThenZcrceFillsTheFileWithoutAnswers) {
  const Bytes file = Pattern(3572);
  Start();
  OfferAndExpect("s.bin", 3572);
  PeerSend(Bin(ZDATA, Pos(0)));
  ASSERT_TRUE(RunUntilState(ZR_ZDATA));
  for (std::size_t at = 0; at < 3072; at += 1024) {
    PeerSend(Sub(Slice(file, at, 1024), 'i'));
    const auto done = static_cast<win::DWORD>(at + 1024);
    ASSERT_TRUE(RunUntil([done] { return TavZmdData.lDoneSize == done; }, 5s));
    EXPECT_EQ(TavZmdData.nStateSwitch, ZR_ZDATA);
  }
  PeerSend(Sub(Slice(file, 3072, 500), 'h'));
  ASSERT_TRUE(RunUntil([] { return TavZmdData.lDoneSize == 3572; }, 5s));
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
  ExpectSilence();
  PeerSend(zwire::Hex(ZEOF, Pos(3572)));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(ReadFile(TempPath("s.bin")), file);
}

// Option 2 continues the 2048 bytes already on disk. 2048 + 100 = 2148 = 0x0864, sent low byte
// first as 64 08 00 00. Unlike 'k', 'j' leaves the frame open, so the state stays ZR_ZDATA.
TEST_F(ZrData, ZcrcqAt2048IsAnsweredWithZack2148) {
  WriteTempFile("q.bin", Pattern(2048));
  Start(2);
  OfferAndExpect("q.bin", 4000, 2048);
  PeerSend(Concat({Bin(ZDATA, Pos(2048)), Sub(Pattern(100, 2), 'j')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZACK, {0x64, 0x08, 0x00, 0x00})));
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_ZDATA);
  EXPECT_EQ(TavZmdData.lDoneSize, 2148);
}

// The bytes are looked for under the partial name because the file takes its own name only after a
// matching ZEOF.
TEST_F(ZrData, ZcrcwIsAnsweredWithZackAndEndsTheFrame) {
  Start();
  OfferAndExpect("w.bin", 10);
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(Pattern(10), 'k')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZACK, Pos(10))));
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
  EXPECT_EQ(ReadFile(PartPath("w.bin")), Pattern(10));
}

TEST_F(ZrData, EmptyZcrceWritesNothingAndEndsTheFrame) {
  Start();
  OfferAndExpect("e.bin", 0);
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub({}, 'h')}));
  // ZR_ZDATA has to be seen first: the receiver is in ZR_HEADER before the frame as well, so
  // waiting for that state alone could succeed before anything was read.
  ASSERT_TRUE(RunUntilState(ZR_ZDATA));
  ASSERT_TRUE(RunUntilState(ZR_HEADER));
  ExpectSilence();
  PeerSend(zwire::Hex(ZEOF, Pos(0)));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(ReadFile(TempPath("e.bin")), Bytes{});
  EXPECT_EQ(TavZmdCurrentResult().filesDone, 1u);
}

TEST_F(ZrData, AFileThatCannotBeCompletedOnDiskIsAFileErrorAtItsZeof) {
  // Files of this process may not grow past 5 bytes: the held writes fail
  // at the close. (A link to /dev/full is no longer written through.)
  const FileSizeLimit limit(5);
  ASSERT_TRUE(limit.set());
  Start(1);
  OfferAndExpect("full.bin", 10);
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(Pattern(10), 'h')}));
  // The frame itself ends normally although 10 bytes exceed the limit of 5; the error shows only
  // when ZEOF closes the file.
  ASSERT_TRUE(RunUntilState(ZR_ZDATA));
  ASSERT_TRUE(RunUntilState(ZR_HEADER));
  PeerSend(zwire::Hex(ZEOF, Pos(10)));
  // The sender is told: the cancel sequence, not the ZRINIT of a file taken.
  ASSERT_TRUE(ExpectPeerReceives(Concat({Repeat(CAN, 8), Repeat(0x08, 10)})));
  EXPECT_EQ(TavZmdCurrentResult().filesDone, 0u);
  EXPECT_EQ(TavZmdCurrentResult().outcome, TAVZMD_FILE_ERROR);
}

TEST_F(ZrData, BadCrcAfter3000BytesAsksFrom3000AndDropsWhatFollows) {
  const Bytes file = Pattern(5000);
  Start();
  OfferAndExpect("c.bin", 5000);
  Bytes bad = Sub(Slice(file, 3000, 1000), 'i');
  // One flipped bit among the data bytes is enough to make the fourth subpacket fail its CRC.
  bad[10] ^= 0x01;
  PeerSend(
      Concat({Bin(ZDATA, Pos(0)), Sub(Slice(file, 0, 1000), 'i'), Sub(Slice(file, 1000, 1000), 'i'),
              Sub(Slice(file, 2000, 1000), 'i'), bad, Sub(Slice(file, 4000, 1000), 'h')}));
  // Three good subpackets give position 3000. The one from 4000 came in the same burst and is
  // sound, but writing it would leave a hole, so it is discarded and the queue is empty.
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(3000))));
  EXPECT_EQ(port_->ReceiveQueued(), 0u);
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
  EXPECT_EQ(ReadFile(PartPath("c.bin")).size(), 3000u);
  PeerSend(Concat(
      {Bin(ZDATA, Pos(3000)), Sub(Slice(file, 3000, 2000), 'h'), zwire::Hex(ZEOF, Pos(5000))}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(ReadFile(TempPath("c.bin")), file);
}

// The first two pieces hold 500 bytes of a subpacket with 600 data bytes, so its end mark and CRC
// can only come with the third. Until then the receiver stays silent; then a single ZACK 600
// covers the whole.
TEST_F(ZrData, SplitSubpacketIsWrittenOnceWhenItsCrcArrives) {
  Start();
  OfferAndExpect("p.bin", 600);
  const Bytes sub = Sub(Pattern(600), 'k');
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Slice(sub, 0, 300)}));
  ASSERT_TRUE(RunUntilState(ZR_ZDATA));
  ExpectSilence();
  PeerSend(Slice(sub, 300, 200));
  ExpectSilence();
  EXPECT_EQ(ReadFile(TempPath("p.bin")).size(), 0u);
  PeerSend(Slice(sub, 500, sub.size() - 500));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZACK, Pos(600))));
  EXPECT_EQ(ReadFile(PartPath("p.bin")), Pattern(600));
}

// The receiver stands at 0, so a frame starting at 500 is refused with ZRPOS 0, and its 'k'
// subpacket draws no ZACK even though its CRC is good.
TEST_F(ZrData, FrameAtAnotherPositionIsAskedForAgainAndNotWritten) {
  Start();
  OfferAndExpect("m.bin", 20);
  PeerSend(Concat({Bin(ZDATA, Pos(500)), Sub(Pattern(10), 'k')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  ExpectSilence();
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
  EXPECT_EQ(ReadFile(TempPath("m.bin")).size(), 0u);
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(Pattern(20), 'k')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZACK, Pos(20))));
  EXPECT_EQ(ReadFile(PartPath("m.bin")), Pattern(20));
}

// Only 4 of the 8 bytes have come when ZEOF 8 arrives, so the answer is ZRPOS 4 and not ZRINIT.
// The handle stays open, which lets the next frame append bytes 4 to 7 and the repeated ZEOF
// complete the file.
TEST_F(ZrData, ZeofAtAnotherPositionIsAskedForAgainAndLeavesTheFileOpen) {
  Start();
  OfferAndExpect("z.bin", 8);
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(Pattern(4), 'h'), zwire::Hex(ZEOF, Pos(8))}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(4))));
  EXPECT_NE(TavZmdData.hFile, 0);
  EXPECT_EQ(TavZmdCurrentResult().filesDone, 0u);
  PeerSend(
      Concat({Bin(ZDATA, Pos(4)), Sub(Slice(Pattern(8), 4, 4), 'h'), zwire::Hex(ZEOF, Pos(8))}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(TavZmdData.hFile, 0) << "the file is closed at its ZEOF";
  EXPECT_EQ(win::OpenFileCount(), 0);
  EXPECT_EQ(TavZmdCurrentResult().filesDone, 1u);
  EXPECT_EQ(ReadFile(TempPath("z.bin")), Pattern(8));
}

// The offered size is 8192 + 8193 = 16385, so the second subpacket would fit the file exactly and
// only its length can be the reason for refusal. The position asked for stays at 8192.
TEST_F(ZrData, SubpacketsUpTo8192BytesAreTakenLongerOnesRefused) {
  Start();
  OfferAndExpect("big.bin", 16385);
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(Pattern(8192), 'k')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZACK, Pos(8192))));
  PeerSend(Concat({Bin(ZDATA, Pos(8192)), Sub(Pattern(8193), 'k')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(8192))));
  EXPECT_EQ(ReadFile(PartPath("big.bin")).size(), 8192u);
}

TEST_F(ZrData, SenderThatNeverResumesAfterZrposTimesOut) {
  Start();
  OfferAndExpect("t.bin", 100);
  Bytes bad = Sub(Pattern(100), 'k');
  // Damages the only subpacket, so nothing is accepted and the receiver asks from 0 and then
  // waits.
  bad[0] ^= 0x01;
  PeerSend(Concat({Bin(ZDATA, Pos(0)), bad}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  // The two checks bracket the time-out: the receiver's window is still there after 59 seconds of
  // silence and gone within 5 more.
  RunFor(59s);
  EXPECT_NE(TavZmdData.hWnd, nullptr);
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_TIMED_OUT);
}

// Runs the full order of a session: ZRQINIT, offer, data, ZEOF, ZFIN answered by ZFIN, and the
// closing OO. The counts are read after the window has gone, so the result must outlive the
// transfer.
TEST_F(ZrData, WholeSessionIsCompletedWithItsCounts) {
  const Bytes a = Pattern(1025, 3);
  Start();
  PeerSend(zwire::Hex(ZRQINIT));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  OfferAndExpect("one.bin", 1025);
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(Slice(a, 0, 1024), 'i'), Sub(Slice(a, 1024, 1), 'h'),
                   zwire::Hex(ZEOF, Pos(1025))}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  PeerSend(zwire::Hex(ZFIN));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZFIN)));
  PeerSend(zwire::Text("OO"));
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  TavZmdResult r{};
  EXPECT_EQ(TavZmdGetResult(&r), TAVZMD_COMPLETED);
  EXPECT_EQ(r.filesDone, 1u);
  EXPECT_EQ(r.bytes, 1025);
  EXPECT_STREQ(r.lastFile, "one.bin");
  EXPECT_EQ(ReadFile(TempPath("one.bin")), a);
}

}  // namespace
}  // namespace itest
