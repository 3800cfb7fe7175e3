// The ZMODEM sender where the file or the peer misbehaves: a file that
// changes while it is sent or cannot be read, files at and past the 32-bit positions' bounds, and a
// receiver that answers like an XMODEM one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/file_faults.h"
#include "zmodem_send_wire.h"

namespace itest {
namespace {

// A file that changed after its offer (shorter, longer, or rewritten with
// its length kept) fails: the cancel sequence, no ZEOF that a receiver
// could take for the file's end, and the reason in the outcome.
struct ChangeCase {
  const char* name;
  void (*change)(const std::string& path);
};

const ChangeCase kChanges[] = {
    {"shrank", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 2000), 0); }},
    {"grew", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 6000), 0); }},
    {"rewritten",
     [](const std::string& path) {
       const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
       ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
     }},
};

class ZsChanged : public ZmodemSendTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(ZsChanged, AFileChangedWhileBeingSentFailsWithTheCancelSequence) {
  const Bytes file = Pattern(5000);
  OfferAndPosition("changed.bin", file, 0);
  GetParam().change(TempPath("changed.bin"));
  Bytes sent;
  for (int i = 0; i < 5 && TavZmdData.nStateSwitch == ZS_ZDATA; ++i) {
    const Bytes step = Step();
    sent.insert(sent.end(), step.begin(), step.end());
  }
  const Bytes cancel = Concat({Repeat(CAN, 8), Repeat(BS, 10)});
  ASSERT_GE(sent.size(), cancel.size());
  EXPECT_EQ(Hex(Bytes(sent.end() - static_cast<long>(cancel.size()), sent.end())), Hex(cancel));
  const Bytes eof = HexHeader(ZEOF, Pos(2000));
  EXPECT_EQ(std::search(sent.begin(), sent.end(), eof.begin(), eof.begin() + 5), sent.end())
      << "no ZEOF";
  ASSERT_TRUE(RunUntilTransferEnds(2s));
  EXPECT_EQ(Result().outcome, TAVZMD_FAILED);
  EXPECT_EQ(Result().reason, TAVZMD_REASON_CHANGED);
  EXPECT_EQ(Result().filesDone, 0u);
}

INSTANTIATE_TEST_SUITE_P(Changes, ZsChanged, testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZmodemSendTest, AFailedReadCancelsTheTransferAsAFileError) {
  const Bytes file = Pattern(5000);
  OfferAndPosition("bad.bin", file, 0);
  win::SetFileFaultForTests(TavZmdData.hFile, true, false);
  EXPECT_EQ(Hex(Step()), Hex(Concat({Repeat(CAN, 8), Repeat(BS, 10)})));
  ASSERT_TRUE(RunUntilTransferEnds(1s));
  EXPECT_TRUE(TakePeerReceived().empty());  // no ZEOF claims the file went
  EXPECT_EQ(Result().outcome, TAVZMD_FILE_ERROR);
  EXPECT_EQ(Result().filesDone, 0u);
  ExpectPortHandedBack();
}

TEST_F(ZmodemSendTest, AFileOf4GiBIsRefusedBeforeAnythingIsSent) {
  const std::string path = WriteTempFile("big.bin", {});
  ASSERT_EQ(truncate(path.c_str(), 0x100000000LL), 0);  // sparse: no disk used
  ui_.PushPath(path);
  EXPECT_EQ(TavZmdZMODEM_S(caller_, dir_.c_str()), 0);
  EXPECT_EQ(TavZmdData.hWnd, nullptr);
  EXPECT_EQ(win::OpenFileCount(), 0);
  RunTicks(5);
  EXPECT_TRUE(PeerReceived().empty());
  EXPECT_EQ(Result().outcome, TAVZMD_REFUSED);
  EXPECT_EQ(Result().mode, PRT_ZMODEM_S);
  EXPECT_EQ(Result().filesRefused, 1u);
  EXPECT_EQ(Result().reason, TAVZMD_REASON_TOO_LARGE);
  EXPECT_STREQ(Result().lastFile, "big.bin");
}

// Past 2 GiB the positions are unsigned: a sparse file of 4 GiB - 1 is
// offered with its whole length, a request for 3 GiB brings the data
// written there, and the stream ends at the last byte.
TEST_F(ZmodemSendTest, AFileOneByteUnder4GiBIsSentFromPositionsPast2GiB) {
  constexpr std::uint32_t kEnd = 0xFFFFFFFF;
  constexpr std::uint32_t kAt = 0xC0000000;
  const std::string path = WriteTempFile("edge.bin", {});
  ASSERT_EQ(truncate(path.c_str(), kEnd), 0);
  const Bytes data = Pattern(1000);
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, data.data(), data.size(), kAt), static_cast<ssize_t>(data.size()));
  ASSERT_EQ(pwrite(fd, data.data(), 100, kEnd - 100), 100);
  close(fd);
  ui_.PushPath(path);
  ASSERT_EQ(TavZmdZMODEM_S(caller_, dir_.c_str()), 1);
  ASSERT_TRUE(ExpectPeerReceives(HexHeader(ZRQINIT)));
  Deliver(Zrinit());
  EXPECT_EQ(Hex(Step()), Hex(Offer("edge.bin", 4294967295L)));
  Deliver(HexHeader(ZRPOS, Pos(kAt)));
  EXPECT_EQ(Hex(Step()), Hex(BinHeader(ZDATA, Pos(kAt))));
  const Bytes first = Subpacket(Concat({data, Bytes(24, 0)}), ZCRCG);
  const Bytes sent = Step();
  ASSERT_GE(sent.size(), first.size());
  EXPECT_EQ(Hex(Bytes(sent.begin(), sent.begin() + static_cast<long>(first.size()))), Hex(first));
  Deliver(HexHeader(ZRPOS, Pos(kEnd - 100)));
  EXPECT_EQ(Hex(Step()), Hex(BinHeader(ZDATA, Pos(kEnd - 100))));
  EXPECT_EQ(Hex(Step()),
            Hex(Concat({Subpacket(Slice(data, 0, 100), ZCRCE), HexHeader(ZEOF, Pos(kEnd))})));
  EXPECT_EQ(TavZmdData.lDoneSize, kEnd);
}

struct HandOverCase {
  const char* name;
  unsigned char byte;
  int mode;
  bool crc;
};

class ZmodemSendHandOver : public ZmodemSendTest,
                           public ::testing::WithParamInterface<HandOverCase> {};

// The hand-over happens inside the ZMODEM window's own notification, which
// the window's destruction ends under it; the XMODEM transfer that follows
// must start exactly as a fresh one would.
TEST_P(ZmodemSendHandOver, AnXmodemReceiverMidStreamGetsTheWholeFileByXmodem) {
  const HandOverCase& c = GetParam();
  // Long enough that the stream is still running when the byte is read.
  const std::size_t size = 50000;
  const unsigned blocks = (size + 127) / 128;
  const Bytes file = Pattern(size);
  OfferAndPosition("x.bin", file, 0);
  Step();  // streaming: three subpackets out
  const win::HWND zmodemWindow = TavZmdData.hWnd;
  // Once is line damage after the receiver has spoken ZMODEM; the XMODEM
  // receiver's repeat is the hand-over.
  Deliver({c.byte});
  EXPECT_EQ(TavZmdData.hWnd, zmodemWindow);
  Deliver({c.byte});
  ASSERT_TRUE(RunUntil([&] { return TavZmdData.hWnd != zmodemWindow; }, 1s));
  RunTicks(3);
  TakePeerReceived();  // what the ZMODEM stream had sent before

  EXPECT_FALSE(win::IsWindow(zmodemWindow));
  EXPECT_EQ(FinalNotifications(), 1);
  EXPECT_EQ(Result().outcome, TAVZMD_HANDED_OVER);
  ASSERT_NE(TavZmdData.hWnd, nullptr);
  EXPECT_EQ(TavZmdData.nPrtMode, c.mode);
  EXPECT_EQ(TavZmdData.lDoneSize, 0);
  EXPECT_EQ(TavZmdData.lFileSize, static_cast<win::DWORD>(size));
  EXPECT_EQ(TavZmdData.nStateSwitch, 0);

  // An XMODEM receiver repeats its start byte until the first block comes.
  PeerSend({c.byte});
  Bytes got;
  const std::size_t blockSize = 3 + 128 + (c.crc ? 2 : 1);
  for (unsigned n = 1; n <= blocks; ++n) {
    ASSERT_TRUE(RunUntil([&] { return PeerReceived().size() >= blockSize; }, 5s)) << n;
    const Bytes block = TakePeerReceived();
    ASSERT_EQ(Hex(block), Hex(XmodemBlock(n & 0xFF, Slice(file, (n - 1) * 128, 128), c.crc)));
    got = Concat({got, Slice(block, 3, 128)});
    PeerSend({ACK});
  }
  ASSERT_TRUE(ExpectPeerReceives({EOT}));
  PeerSend({ACK});
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  EXPECT_EQ(Slice(got, 0, size), file);
  EXPECT_EQ(Slice(got, size, got.size()), Repeat(0x1A, blocks * 128 - size));
  EXPECT_EQ(FinalNotifications(), 2);
  EXPECT_EQ(Result().outcome, TAVZMD_COMPLETED);
  EXPECT_EQ(Result().mode, c.mode);
  ExpectPortHandedBack();
}

TEST_P(ZmodemSendHandOver, AnXmodemReceiverBeforeTheOfferGetsTheFileToo) {
  const HandOverCase& c = GetParam();
  Start("y.bin", Pattern(100));
  PeerSend({c.byte});
  ASSERT_TRUE(RunUntil([&] { return TavZmdData.nPrtMode == c.mode; }, 1s));
  EXPECT_EQ(Result().outcome, TAVZMD_HANDED_OVER);
  PeerSend({c.byte});
  ASSERT_TRUE(ExpectPeerReceives(XmodemBlock(1, Pattern(100), c.crc)));
}

INSTANTIATE_TEST_SUITE_P(Forms, ZmodemSendHandOver,
                         ::testing::Values(HandOverCase{"nak_sum", NAK, PRT_XMODEM_SUM_S, false},
                                           HandOverCase{"c_crc", 'C', PRT_XMODEM_CRC_S, true}),
                         [](const ::testing::TestParamInfo<HandOverCase>& info) {
                           return info.param.name;
                         });

// A hex header from the receiver damaged on the line: a digit turned into
// NAK, or its XON into NAK, "C" or "G". Each is one byte: the stream goes
// on, and the next request is answered.
struct DamageCase {
  const char* name;
  Bytes bytes;
};

class ZmodemSendLineDamage : public ZmodemSendTest,
                             public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ZmodemSendLineDamage, OneStartByteMidStreamChangesNothing) {
  OfferAndPosition("d.bin", Pattern(50000), 0);
  Step();
  const win::HWND window = TavZmdData.hWnd;
  Deliver(GetParam().bytes);
  EXPECT_EQ(TavZmdData.hWnd, window);
  EXPECT_EQ(TavZmdData.nPrtMode, PRT_ZMODEM_S);
  TakePeerReceived();
  PeerSend(HexHeader(ZRPOS, Pos(1024)));
  const Bytes restart = BinHeader(ZDATA, Pos(1024));
  EXPECT_TRUE(RunUntil(
      [&] {
        const Bytes& sent = PeerReceived();
        return std::search(sent.begin(), sent.end(), restart.begin(), restart.end()) != sent.end();
      },
      1s));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ZmodemSendLineDamage,
    ::testing::Values(DamageCase{"digit_as_nak", {'*', '*', ZDLE, 'B', '0', NAK, '0', '0', '0'}},
                      DamageCase{"nak", {NAK}}, DamageCase{"c", {'C'}}, DamageCase{"g", {'G'}}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

TEST_F(ZmodemSendTest, AfterZeofACIsNoXmodemReceiver) {
  OfferAndPosition("n.bin", Pattern(10), 0);
  Step();
  ASSERT_EQ(TavZmdData.wWork, kZsAfterEof);
  PeerSend({'C', NAK});
  RunTicks(5);
  EXPECT_EQ(TavZmdData.nPrtMode, PRT_ZMODEM_S);
  EXPECT_EQ(TavZmdCurrentResult().outcome, TAVZMD_NONE);
}

}  // namespace
}  // namespace itest
