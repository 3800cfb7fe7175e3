// Resuming onto an existing file: the local bytes are continued only once
// the sender has said, with the CRC-32 of as many of its first bytes, that
// they are the start of its file. A different or missing answer brings the
// file whole into a partial file beside the old one, which stays until the
// new one is complete; a local file as long as the offer is already here
// only when its CRC matches; a longer one can never be the start of the
// offered file (refused). A partial file of an earlier receive is
// continued before a file under the name. Positions past 2 GiB are unsigned.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "zmodem_receive_wire.h"

namespace itest {
namespace {

using zwire::Pattern;
using zwire::Pos;

// What the sender answers to the receiver's ZCRC.
enum class Answer { kNone, kSame, kOther, kSilent };

struct ResumeCase {
  const char* label;
  bool asked;          // the user answers "continue" instead of the standing option
  bool inPart;         // the local bytes are an earlier receive's R.BIN.part (R.BIN holds others)
  std::size_t have;    // local bytes; the offer is 1000
  Answer answer;       // kNone: no ZCRC is sent at all
  std::uint32_t from;  // the ZRPOS, or kSkip
  unsigned skipped;
  unsigned refused;
};

constexpr std::uint32_t kSkip = 0xFFFFFFFF;

const ResumeCase kResumes[] = {
    {"shorter", false, false, 999, Answer::kSame, 999, 0, 0},
    {"shorter_other", false, false, 999, Answer::kOther, 0, 0, 0},
    {"shorter_silent", false, false, 999, Answer::kSilent, 0, 0, 0},
    {"equal", false, false, 1000, Answer::kSame, kSkip, 1, 0},
    {"equal_other", false, false, 1000, Answer::kOther, 0, 0, 0},
    {"longer", false, false, 2000, Answer::kNone, kSkip, 0, 1},
    {"asked_shorter", true, false, 10, Answer::kSame, 10, 0, 0},
    {"asked_equal", true, false, 1000, Answer::kSame, kSkip, 1, 0},
    {"asked_longer", true, false, 1001, Answer::kNone, kSkip, 0, 1},
    {"part", false, true, 500, Answer::kSame, 500, 0, 0},
    {"part_other", false, true, 500, Answer::kOther, 0, 0, 0},
    {"part_complete", false, true, 1000, Answer::kSame, 1000, 0, 0},
};

class ZrResume : public ZReceiveTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ZrResume, ContinuesOnlyBytesTheSenderConfirms) {
  const ResumeCase& c = GetParam();
  const Bytes sent = Pattern(1000, 5);
  const Bytes local =
      c.answer == Answer::kSame ? Bytes(sent.begin(), sent.begin() + c.have) : Pattern(c.have, 6);
  const Bytes other = Pattern(300, 7);
  WriteTempFile(c.inPart ? "R.BIN.part" : "R.BIN", local);
  if (c.inPart) WriteTempFile("R.BIN", other);
  if (c.asked) ui_.Push(2);
  Start(c.asked ? ZOPT_ASK : ZOPT_CONTINUE);
  PeerSend(zwire::Offer("R.BIN", 1000));
  if (c.answer != Answer::kNone) {
    ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZCRC, Pos(static_cast<std::uint32_t>(c.have)))));
    if (c.answer != Answer::kSilent) AnswerCrcOf(sent, static_cast<std::uint32_t>(c.have));
  }
  const Bytes answer = c.from == kSkip ? zwire::Hex(ZSKIP) : zwire::Hex(ZRPOS, Pos(c.from));
  ASSERT_TRUE(ExpectPeerReceives(answer, 10s));
  EXPECT_EQ(TavZmdCurrentResult().filesSkipped, c.skipped);
  EXPECT_EQ(TavZmdCurrentResult().filesRefused, c.refused);
  if (c.from == kSkip) {
    EXPECT_EQ(TavZmdData.hFile, 0);
    EXPECT_EQ(ReadFile(TempPath("R.BIN")), local);
    return;
  }
  if (c.from == 0) {
    // The local bytes stay as they were; the file grows beside them.
    EXPECT_EQ(ReadFile(TempPath(c.inPart ? "R.BIN.part" : "R.BIN")), local);
  }
  PeerSend(Concat({zwire::Bin(ZDATA, Pos(c.from)),
                   zwire::Sub(Bytes(sent.begin() + c.from, sent.end()), 'h'),
                   zwire::Hex(ZEOF, Pos(1000))}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(TavZmdCurrentResult().filesDone, 1u);
  EXPECT_EQ(TavZmdCurrentResult().bytes, 1000 - c.from);
  EXPECT_EQ(ReadFile(TempPath("R.BIN")), sent);
  // Only a partial file that was not this one's start stays.
  EXPECT_EQ(std::filesystem::exists(TempPath("R.BIN.part")), c.from == 0 && c.inPart);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZrResume, ::testing::ValuesIn(kResumes),
                         [](const auto& info) { return std::string(info.param.label); });

// Past 2 GiB the positions are unsigned: a sparse file of 2 GiB and 1 KiB
// is checked and continued from its end, and the data lands there.
TEST_F(ZReceiveTest, ResumesAFilePast2GiB) {
  constexpr std::uint32_t kHave = 0x80000400;
  // The published CRC-32 of that many zero bytes (as zlib computes it).
  constexpr std::uint32_t kZerosCrc = 0xE34C4A96;
  const std::string path = WriteTempFile("BIG.BIN", {});
  ASSERT_EQ(truncate(path.c_str(), kHave), 0);  // sparse: no disk used
  Start(ZOPT_CONTINUE);
  PeerSend(zwire::Offer("BIG.BIN", kHave + 1000L));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZCRC, Pos(kHave)), 60s));
  PeerSend(zwire::Hex(ZCRC, Pos(kZerosCrc)));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(kHave))));
  const Bytes tail = Pattern(1000, 3);
  PeerSend(Concat(
      {zwire::Bin(ZDATA, Pos(kHave)), zwire::Sub(tail, 'h'), zwire::Hex(ZEOF, Pos(kHave + 1000))}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(TavZmdCurrentResult().filesDone, 1u);
  Bytes got(1000);
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(pread(fd, got.data(), got.size(), kHave), 1000);
  close(fd);
  EXPECT_EQ(got, tail);
}

// An offer of 4 GiB or more cannot be carried by the positions: refused.
TEST_F(ZReceiveTest, AnOfferOf4GiBIsRefusedAsTooLarge) {
  Start();
  PeerSend(zwire::Offer("HUGE.BIN", 0x100000000L));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZSKIP)));
  EXPECT_EQ(TavZmdCurrentResult().filesRefused, 1u);
  EXPECT_EQ(TavZmdCurrentResult().reason, TAVZMD_REASON_TOO_LARGE);
  EXPECT_FALSE(std::filesystem::exists(TempPath("HUGE.BIN")));
}

}  // namespace
}  // namespace itest
