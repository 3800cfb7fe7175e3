// The YMODEM sender against a scripted receiver: block 0's bytes, the
// block sizes, the batch and its end, streaming under "G", a NAK, the
// receiver's cancel, a receiver that never asks, an unreadable file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <string>

#include "api/entry_points.h"
#include "session/tavzmd_data.h"
#include "support/transfer_fixture.h"
#include "support/xmodem_wire.h"

namespace itest {
namespace {

// Plays a YMODEM receiver by hand against the batch sender, comparing whole blocks byte for byte.
// Start writes the files and hands their paths to the sender; a full batch then runs through block
// 0, data and EOT for each file and closes with an empty block 0. TakeHeader stops before block 0
// is answered, so the case chooses that answer, while TakeEnd and TakeBatchEnd send their own
// request first. The expected headers match only because Start gives the files it writes a fixed
// time and mode.
class YmodemSend : public TransferFixture {
 protected:
  // Writes the files (each with the time 2023-01-01 00:00:00 UTC) and starts
  // the batch on them.
  void Start(const std::vector<std::pair<std::string, Bytes>>& files) {
    for (const auto& [name, contents] : files) {
      // An empty file named "missing" is left unwritten but its path still goes into the batch,
      // which gives the sender a file it cannot open.
      if (contents.empty() && name == "missing") {
        paths_.push_back(TempPath(name));
        continue;
      }
      paths_.push_back(WriteTempFile(name, contents));
      const utimbuf times{kTime, kTime};
      ASSERT_EQ(::utime(paths_.back().c_str(), &times), 0);
      ASSERT_EQ(::chmod(paths_.back().c_str(), 0644), 0);
    }
    // Taken after paths_ is complete, since growing the vector can move the strings and leave
    // these pointers dangling.
    std::vector<const char*> texts;
    for (const std::string& p : paths_) texts.push_back(p.c_str());
    ASSERT_EQ(TavZmdYS(caller_, texts.data(), static_cast<int>(texts.size())), 1);
    RunTicks(3);
    ASSERT_TRUE(PeerReceived().empty()) << "sent before the receiver asked";
  }
  // Block 0 of a file with `left` files of `bytesLeft` bytes still to go,
  // this one included.
  static Bytes Header(const std::string& name, std::size_t size, unsigned left,
                      std::size_t bytesLeft) {
    // For a.bin of 1025 bytes, first of two files, this gives the name, a zero byte, then "1025
    // 14354146400 100644 0 2 1025"; time and mode are octal.
    return YmodemBlock0(name + std::string(1, '\0') + std::to_string(size) +
                        " 14354146400 100644 0 " + std::to_string(left) + " " +
                        std::to_string(bytesLeft));
  }
  // The receiver asks for block 0 and takes it; the data is asked for next.
  void TakeHeader(const std::string& name, std::size_t size, unsigned left, std::size_t bytesLeft,
                  unsigned char ask = 'C') {
    PeerSend({ask});
    ASSERT_TRUE(ExpectPeerReceives(Header(name, size, left, bytesLeft)));
  }
  void TakeEnd(unsigned char ask = 'C') {
    PeerSend({ask});
    ASSERT_TRUE(ExpectPeerReceives({EOT}));
    PeerSend({NAK});
    ASSERT_TRUE(ExpectPeerReceives({EOT}));
    PeerSend({ACK});
  }
  void TakeBatchEnd(unsigned char ask = 'C') {
    PeerSend({ask});
    ASSERT_TRUE(ExpectPeerReceives(YmodemBlock0("")));
    PeerSend({ACK});
    ASSERT_TRUE(RunUntilTransferEnds());
  }
  static constexpr time_t kTime = 1672531200;  // 14354146400 in octal
  std::vector<std::string> paths_;
};

TEST_F(YmodemSend, Block0AndTheBlocksOfABatchAreAsPublished) {
  const Bytes a = Data(1025, 1, 11);
  Start({{"a.bin", a}, {"empty", {}}});
  TakeHeader("a.bin", 1025, 2, 1025);
  PeerSend({ACK, 'C'});
  // 1K while more than 896 bytes are left, then a 128-byte block.
  ASSERT_TRUE(ExpectPeerReceives(XmodemBlock(1, Slice(a, 0, 1024), true, true)));
  PeerSend({ACK});
  ASSERT_TRUE(ExpectPeerReceives(XmodemBlock(2, Slice(a, 1024, 1), true, false)));
  PeerSend({ACK});
  // TakeEnd does not fit here: it would first send a request, and this file's data has already
  // been asked for.
  ASSERT_TRUE(ExpectPeerReceives({EOT}));
  PeerSend({NAK});
  ASSERT_TRUE(ExpectPeerReceives({EOT}));
  PeerSend({ACK});
  // Only the empty file is left, so the counts have fallen from 2 and 1025 to 1 and 0.
  TakeHeader("empty", 0, 1, 0);
  PeerSend({ACK});
  TakeEnd();
  TakeBatchEnd();
  TavZmdResult r{};
  EXPECT_EQ(TavZmdGetResult(&r), TAVZMD_COMPLETED);
  EXPECT_EQ(r.filesDone, 2u);
  EXPECT_EQ(r.bytes, 1025);
}

TEST_F(YmodemSend, ANakDrawsTheSameBlockAgain) {
  const Bytes a = Data(100, 2, 11);
  Start({{"a", a}});
  TakeHeader("a", 100, 1, 100);
  // A NAK in place of the ACK draws block 0 again, with no new 'C' needed.
  PeerSend({NAK});
  ASSERT_TRUE(ExpectPeerReceives(Header("a", 100, 1, 100)));
  PeerSend({ACK, 'C'});
  const Bytes block = XmodemBlock(1, a, true, false);
  ASSERT_TRUE(ExpectPeerReceives(block));
  PeerSend({NAK});
  ASSERT_TRUE(ExpectPeerReceives(block));
  PeerSend({ACK});
  ASSERT_TRUE(ExpectPeerReceives({EOT}));
  PeerSend({ACK});
  TakeBatchEnd();
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_COMPLETED);
}

TEST_F(YmodemSend, UnderGTheBlocksStreamWithoutWaiting) {
  // 4396 is 4 x 1024 + 300; 300 is not over 896, so the rest goes as 128, 128 and 44 in blocks 5
  // to 7.
  const Bytes a = Data(4396, 3, 11);
  Start({{"s", a}});
  TakeHeader("s", 4396, 1, 4396, 'G');
  // The 'G' alone releases the data here, and no further reply is sent until the EOT has arrived.
  PeerSend({'G'});
  Bytes stream;
  for (unsigned n = 1; n <= 4; ++n) {
    const Bytes block = XmodemBlock(n, Slice(a, (n - 1) * 1024, 1024), true, true);
    stream.insert(stream.end(), block.begin(), block.end());
  }
  for (unsigned n = 5; n <= 7; ++n) {
    const Bytes block = XmodemBlock(n, Slice(a, 4096 + (n - 5) * 128, 128), true, false);
    stream.insert(stream.end(), block.begin(), block.end());
  }
  stream.push_back(EOT);
  ASSERT_TRUE(ExpectPeerReceives(stream));
  PeerSend({ACK});
  TakeBatchEnd('G');
  TavZmdResult r{};
  EXPECT_EQ(TavZmdGetResult(&r), TAVZMD_COMPLETED);
  EXPECT_EQ(r.mode, PRT_YMODEM_G);
}

TEST_F(YmodemSend, TheReceiversCancelEndsTheSend) {
  Start({{"a", Data(3000, 4, 11)}});
  TakeHeader("a", 3000, 1, 3000);
  // The CANs stand where the ACK of block 0 would.
  PeerSend({CAN, CAN});
  ASSERT_TRUE(RunUntilTransferEnds());
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_PEER_CANCELLED);
}

// Our cancel goes out at once and again at the receiver's next answer.
TEST_F(YmodemSend, OurCancelIsRepeatedAtTheReceiversNextAnswer) {
  Start({{"a", Data(3000, 4, 11)}});
  TakeHeader("a", 3000, 1, 3000);
  PeerSend({ACK, 'C'});
  ASSERT_TRUE(ExpectPeerReceives(XmodemBlock(1, Slice(Data(3000, 4, 11), 0, 1024), true, true)));
  win::SendMessageA(TavZmdData.hWnd, kCancelMsg, 0, 0);
  EXPECT_EQ(TakePeerReceived(), Repeat(CAN, 8));
  // Quiet ticks show that the repeat waits for the receiver's answer and does not follow by
  // itself.
  RunTicks(3);
  EXPECT_TRUE(PeerReceived().empty());
  PeerSend({ACK});
  ASSERT_TRUE(RunUntilTransferEnds(3s));
  EXPECT_EQ(TakePeerReceived(), Repeat(CAN, 8));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_CANCELLED);
}

TEST_F(YmodemSend, AReceiverThatNeverAsksEndsTheSendInAMinute) {
  Start({{"a", Data(10, 5, 11)}});
  const win::Nanos begin = Now();
  ASSERT_TRUE(ExpectPeerReceives({CAN, CAN}, 70s));
  // Start has already run a few ticks, so the wait measured from here may fall a little short of a
  // full minute.
  EXPECT_GE(Now() - begin, 59s);
  ASSERT_TRUE(RunUntilTransferEnds());
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_TIMED_OUT);
}

TEST_F(YmodemSend, AFileThatCannotBeOpenedIsCountedAndPassedOver) {
  const Bytes c = Data(5, 6, 11);
  Start({{"empty", {}}, {"missing", {}}, {"c", c}});
  // The missing file counts among the three but adds no bytes: 0 + 5 gives 5.
  TakeHeader("empty", 0, 3, 5);
  PeerSend({ACK});
  TakeEnd();
  // The missing file is passed over without a byte to the receiver: the next request draws the
  // header of c, with one file and five bytes left.
  TakeHeader("c", 5, 1, 5);
  PeerSend({ACK, 'C'});
  ASSERT_TRUE(ExpectPeerReceives(XmodemBlock(1, c, true, false)));
  PeerSend({ACK});
  ASSERT_TRUE(ExpectPeerReceives({EOT}));
  PeerSend({ACK});
  TakeBatchEnd();
  TavZmdResult r{};
  EXPECT_EQ(TavZmdGetResult(&r), TAVZMD_COMPLETED);
  EXPECT_EQ(r.filesDone, 2u);
  EXPECT_EQ(r.filesRefused, 1u);
  EXPECT_EQ(r.reason, TAVZMD_REASON_NOT_READABLE);
}

}  // namespace
}  // namespace itest
