// The YMODEM receiver against a scripted sender: block 0's fields, the
// last block cut to the size, mixed block sizes, the batch and its end,
// streaming under "G" and an error in it, the sender's cancel, silence.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "api/entry_points.h"
#include "session/tavzmd_data.h"
#include "support/transfer_fixture.h"
#include "support/xmodem_wire.h"

namespace itest {
namespace {

// The NUL is built by count because a "\0" literal would be read as an empty C string and the
// separator would be lost.
std::string Offer(const std::string& name, const std::string& fields) {
  return name + std::string(1, '\0') + fields;
}

// Returns -1 when the file cannot be examined, which no expected time in the table equals when it
// is compared.
long long ModifiedAt(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_mtime) : -1;
}

// True for a directory as well as a file, which the missing-directory test relies on.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

class YmodemReceive : public TransferFixture {
 protected:
  // Sets ask_, which Announce and EndFile then expect, so it has to run before them. The receiver
  // speaks first, hence the wait for its opening letter.
  void Start(bool streaming = false, int onExists = 0) {
    ask_ = streaming ? 'G' : 'C';
    const int started = streaming ? TavZmdYR_G(caller_, dir_.c_str(), onExists)
                                  : TavZmdYR(caller_, dir_.c_str(), onExists);
    ASSERT_EQ(started, 1);
    ASSERT_TRUE(ExpectPeerReceives({ask_}));
  }
  void Announce(const std::string& text) {
    PeerSend(YmodemBlock0(text));
    // The ACK takes block 0 and the letter after it asks for the file's first data block.
    ASSERT_TRUE(ExpectPeerReceives({ACK, ask_}));
  }
  // The content in blocks of the given sizes (the last one filled).
  void SendBlocks(const Bytes& content, const std::vector<bool>& large, bool acked = true) {
    // Numbers start at 1 because block 0 was the offer. With acked false nothing is read back,
    // which leaves the caller to check that the receiver stayed silent.
    std::size_t at = 0;
    unsigned number = 1;
    for (const bool l : large) {
      PeerSend(XmodemBlock(number++, Slice(content, at, l ? 1024 : 128), true, l));
      at += l ? 1024 : 128;
      if (acked) {
        ASSERT_TRUE(ExpectPeerReceives({ACK}));
      }
    }
  }
  // The receiver answers the first EOT with NAK and believes only the second; the letter after the
  // ACK already asks for the next file's block 0.
  void EndFile() {
    PeerSend({EOT});
    ASSERT_TRUE(ExpectPeerReceives({NAK}));
    PeerSend({EOT});
    ASSERT_TRUE(ExpectPeerReceives({ACK, ask_}));
  }
  // A block 0 with an empty name means no more files, so only an ACK comes back, with no further
  // ask.
  void EndBatch() {
    PeerSend(YmodemBlock0(""));
    ASSERT_TRUE(ExpectPeerReceives({ACK}));
    ASSERT_TRUE(RunUntilTransferEnds());
  }
  unsigned char ask_ = 'C';
};

struct OfferCase {
  const char* label;
  std::string text;                 // block 0's text
  std::size_t sent;                 // content bytes the sender has
  const char* stored;               // the name it is stored under, nullptr when refused
  std::size_t kept;                 // bytes the stored file has
  long long modified;               // its time, -1 for "not set"
  int reason = TAVZMD_REASON_NONE;  // why it is not here intact (refused, or incomplete)
};

const OfferCase kOffers[] = {
    {"size and time", Offer("a.bin", "1000 14553615600 100644"), 1000, "a.bin", 1000, 1705974656},
    {"size only", Offer("b.bin", "129"), 129, "b.bin", 129, -1},
    {"no size keeps the fill", Offer("c.bin", ""), 129, "c.bin", 256, -1},
    {"path reduced", Offer("../../etc/d.bin", "5"), 5, "d.bin", 5, -1},
    {"refused name", Offer("..", "5"), 5, nullptr, 0, -1, TAVZMD_REASON_NAME_REFUSED},
    {"control character", Offer("e\x1b[2J", "5"), 5, nullptr, 0, -1, TAVZMD_REASON_NAME_REFUSED},
    // A size field that cannot be read is no size: the data is kept whole.
    {"unreadable size", Offer("f.bin", "abc"), 129, "f.bin", 256, -1},
    {"hexadecimal size", Offer("g.bin", "0x7d0"), 129, "g.bin", 256, -1},
    {"size of spaces", Offer("h.bin", "   "), 129, "h.bin", 256, -1},
    {"negative size", Offer("i.bin", "-1"), 5, nullptr, 0, -1, TAVZMD_REASON_BAD_SIZE},
    {"size of 4 GiB", Offer("j.bin", "4294967296"), 5, nullptr, 0, -1, TAVZMD_REASON_TOO_LARGE},
    // The EOT before the announced size: kept in its partial file, not complete.
    {"ends short", Offer("k.bin", "3000"), 2000, "k.bin.part", 2048, -1, TAVZMD_REASON_ENDED_SHORT},
};

class YmodemOffer : public YmodemReceive, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(YmodemOffer, Block0DecidesNameSizeAndTime) {
  const OfferCase& c = GetParam();
  Start();
  Announce(c.text);
  const Bytes content = Data(c.sent, 3);
  // A 1K block while more than 896 bytes are left, then 128-byte blocks.
  std::vector<bool> large;
  for (std::size_t left = c.sent; left > 0;) {
    const bool l = left > 896;
    large.push_back(l);
    left -= std::min<std::size_t>(left, l ? 1024 : 128);
  }
  SendBlocks(content, large);
  EndFile();
  EndBatch();
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_COMPLETED);
  TavZmdResult r{};
  TavZmdGetResult(&r);
  char name[64] = "";
  EXPECT_EQ(TavZmdGetUntaken(0, name, sizeof name), c.reason == TAVZMD_REASON_NONE ? -1 : c.reason);
  if (c.stored == nullptr) {
    EXPECT_EQ(r.filesRefused, 1u);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.filesDone, 0u);
    return;
  }
  EXPECT_EQ(r.filesDone, c.reason == TAVZMD_REASON_NONE ? 1u : 0u);
  const Bytes stored = ReadFile(TempPath(c.stored));
  ASSERT_EQ(stored.size(), c.kept);
  EXPECT_EQ(Slice(stored, 0, c.sent), content);
  if (c.modified >= 0) {
    EXPECT_EQ(ModifiedAt(TempPath(c.stored)), c.modified);
  }
}

// gtest accepts only letters, digits and underscores in these names, so "size only" becomes
// "size_only". The cast matters because isalnum is undefined for a negative char.
INSTANTIATE_TEST_SUITE_P(Cases, YmodemOffer, ::testing::ValuesIn(kOffers), [](const auto& info) {
  std::string n = info.param.label;
  for (char& ch : n) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return n;
});

TEST_F(YmodemReceive, ABatchWithMixedBlocksArrivesWholeAndTheEmptyBlock0EndsIt) {
  Start();
  // The four blocks below carry 128, 1024, 128 and 820 file bytes, and the rest of the last one is
  // cut off.
  const Bytes first = Data(2100, 1);
  Announce(Offer("one", "2100"));
  // 128-byte blocks between 1K ones: a receiver takes any mix.
  SendBlocks(first, {false, true, false, true});
  EndFile();
  const Bytes empty;
  // A size of 0 means no data block at all: the EOT follows the offer directly, and the file must
  // still be created.
  Announce(Offer("two", "0"));
  EndFile();
  EndBatch();
  TavZmdResult r{};
  EXPECT_EQ(TavZmdGetResult(&r), TAVZMD_COMPLETED);
  EXPECT_EQ(r.filesDone, 2u);
  EXPECT_EQ(ReadFile(TempPath("one")), first);
  EXPECT_TRUE(Exists(TempPath("two")));
  EXPECT_EQ(ReadFile(TempPath("two")), empty);
}

TEST_F(YmodemReceive, ARepeatedBlock0IsAnsweredAgainAndWritesNothingTwice) {
  Start();
  Announce(Offer("f", "10"));
  // Our ACK was lost: the sender repeats block 0.
  PeerSend(YmodemBlock0(Offer("f", "10")));
  // The repeat gets the same full answer as the first block 0, and the data still starts at block
  // 1.
  ASSERT_TRUE(ExpectPeerReceives({ACK, 'C'}));
  const Bytes content = Data(10, 9);
  SendBlocks(content, {false});
  EndFile();
  EndBatch();
  EXPECT_EQ(ReadFile(TempPath("f")), content);
}

TEST_F(YmodemReceive, AnExistingFileIsKeptWhenSkippedAndItsDataDropped) {
  const Bytes old = Data(40, 77);
  WriteTempFile("kept", old);
  Start(false, 4);  // skip
  Announce(Offer("kept", "300"));
  // The receiver acknowledges all three blocks of the skipped file and discards them, so the
  // sender carries on to the next file.
  SendBlocks(Data(300, 1), {false, false, false});
  EndFile();
  Announce(Offer("new", "3"));
  SendBlocks(Data(3, 2), {false});
  EndFile();
  EndBatch();
  TavZmdResult r{};
  EXPECT_EQ(TavZmdGetResult(&r), TAVZMD_COMPLETED);
  // A skipped file has its own count and is not included in filesDone.
  EXPECT_EQ(r.filesSkipped, 1u);
  EXPECT_EQ(r.filesDone, 1u);
  EXPECT_EQ(ReadFile(TempPath("kept")), old);
  EXPECT_EQ(ReadFile(TempPath("new")), Data(3, 2));
}

TEST_F(YmodemReceive, AResumeReceivesTheWholeFileAndReplacesTheShorterOne) {
  const Bytes content = Data(300, 4);
  WriteTempFile("r.bin", Slice(content, 0, 100));
  Start(false, 2);  // resume
  Announce(Offer("r.bin", "300"));
  // The data starts at byte 0, not at the 100 bytes already there, so the stored part has to be
  // replaced and not added to.
  SendBlocks(content, {false, false, false});
  EndFile();
  EndBatch();
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_COMPLETED);
  EXPECT_EQ(ReadFile(TempPath("r.bin")), content);
}

TEST_F(YmodemReceive, AFileLargerThanTheFreeSpaceCancelsTheTransfer) {
  // A receive directory that is not there has no room for anything.
  const std::string missing = TempPath("missing");
  // Start is bypassed because it always passes dir_, which exists. The call still succeeds and
  // asks with 'C'; the lack of room shows only once block 0 names a size.
  ASSERT_EQ(TavZmdYR(caller_, missing.c_str(), 1), 1);
  ASSERT_TRUE(ExpectPeerReceives({'C'}));
  PeerSend(YmodemBlock0(Offer("big.bin", "10")));
  ASSERT_TRUE(ExpectPeerReceives({CAN, CAN}));
  ASSERT_TRUE(RunUntilTransferEnds());
  TavZmdResult r{};
  EXPECT_EQ(TavZmdGetResult(&r), TAVZMD_FILE_ERROR);
  EXPECT_EQ(r.reason, TAVZMD_REASON_NO_ROOM);
  EXPECT_FALSE(Exists(missing));
}

TEST_F(YmodemReceive, StreamingTakesBlocksWithoutAcknowledgingThem) {
  Start(true);
  const Bytes content = Data(3000, 5);
  Announce(Offer("g.bin", "3000"));
  SendBlocks(content, {true, true, true}, false);
  // Gives a stray ACK time to appear; the EOT and block 0 are still answered while streaming.
  RunTicks(20);
  EXPECT_TRUE(PeerReceived().empty()) << Hex(PeerReceived());
  EndFile();
  EndBatch();
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_COMPLETED);
  EXPECT_EQ(ReadFile(TempPath("g.bin")), content);
}

// Block 0 waits for its ACK under "G" too: a damaged one, the file's or
// the batch's end, is asked for again, and the batch ends complete.
TEST_F(YmodemReceive, UnderGADamagedBlock0IsAskedForAgain) {
  for (const bool atTheEnd : {false, true}) {
    SCOPED_TRACE(atTheEnd ? "the batch's end" : "the file's");
    TearDown();
    SetUp();
    Start(true);
    const std::string text = atTheEnd ? "" : Offer("g.bin", "3000");
    if (atTheEnd) {
      Announce(Offer("g.bin", "3000"));
      SendBlocks(Data(3000, 5), {true, true, true}, false);
      EndFile();
    }
    Bytes damaged = YmodemBlock0(text);
    damaged[20] ^= 0x40;
    PeerSend(damaged);
    ASSERT_TRUE(ExpectPeerReceives({NAK}, 3s));
    if (atTheEnd) {
      EndBatch();
    } else {
      Announce(text);
      SendBlocks(Data(3000, 5), {true, true, true}, false);
      EndFile();
      EndBatch();
    }
    EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_COMPLETED);
    EXPECT_EQ(ReadFile(TempPath("g.bin")), Data(3000, 5));
  }
}

TEST_F(YmodemReceive, AnErrorWhileStreamingCancels) {
  Start(true);
  Announce(Offer("g.bin", "3000"));
  Bytes damaged = XmodemBlock(1, Data(1024, 1), true, true);
  // Flips one bit in the data after the CRC was computed, so the block has a valid header and
  // fails only its check.
  damaged[100] ^= 0x40;
  PeerSend(damaged);
  // Streamed blocks are not answered one by one, so the receiver cancels here where it would
  // otherwise ask for a repeat.
  ASSERT_TRUE(ExpectPeerReceives({CAN, CAN}));
  ASSERT_TRUE(RunUntilTransferEnds());
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_FAILED);
}

TEST_F(YmodemReceive, TheSendersCancelEndsTheTransfer) {
  Start();
  Announce(Offer("c.bin", "3000"));
  SendBlocks(Data(1024, 1), {true});
  PeerSend({CAN, CAN});
  ASSERT_TRUE(RunUntilTransferEnds());
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_PEER_CANCELLED);
}

TEST_F(YmodemReceive, SilenceAsksAgainThenGivesUp) {
  Start();
  // Every ten seconds of silence asks for block 0 again; the tenth gives up.
  for (int i = 1; i < 10; ++i) ASSERT_TRUE(ExpectPeerReceives({'C'}, 11s)) << i;
  // Queued ahead so that an answer is ready when the transfer gives up. Start's 'C' and the nine
  // repeats make ten asks, about 100 seconds of virtual time.
  ui_.Push(win::IDOK);
  ASSERT_TRUE(ExpectPeerReceives({CAN, CAN}, 11s));
  ASSERT_TRUE(RunUntilTransferEnds());
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_TIMED_OUT);
}

}  // namespace
}  // namespace itest
