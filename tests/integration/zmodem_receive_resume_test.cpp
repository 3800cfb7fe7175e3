// Resuming onto an existing file: only a shorter one is continued; one as
// long as the offer is already complete (skipped), and a longer one can
// never be the start of the offered file (refused). Nothing is written to
// a file that is not continued. Positions past 2 GiB are unsigned.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "zmodem_receive_wire.h"

namespace itest {
namespace {

using zwire::Pattern;
using zwire::Pos;

struct ResumeCase {
  const char* label;
  bool asked;        // the user answers "continue" instead of the standing option
  std::size_t have;  // bytes of the local file; the offer is 1000
  bool continued;
  unsigned skipped;
  unsigned refused;
};

const ResumeCase kResumes[] = {
    {"shorter", false, 999, true, 0, 0},      {"equal", false, 1000, false, 1, 0},
    {"longer", false, 2000, false, 0, 1},     {"asked_shorter", true, 10, true, 0, 0},
    {"asked_equal", true, 1000, false, 1, 0}, {"asked_longer", true, 1001, false, 0, 1},
};

class ZrResume : public ZReceiveTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ZrResume, ContinuesOnlyAShorterFile) {
  const ResumeCase& c = GetParam();
  const Bytes local = Pattern(c.have, 5);
  WriteTempFile("R.BIN", local);
  if (c.asked) ui_.Push(2);
  Start(c.asked ? ZOPT_ASK : ZOPT_CONTINUE);
  PeerSend(zwire::Offer("R.BIN", 1000));
  const Bytes answer =
      c.continued ? zwire::Hex(ZRPOS, Pos(static_cast<std::uint32_t>(c.have))) : zwire::Hex(ZSKIP);
  ASSERT_TRUE(ExpectPeerReceives(answer));
  EXPECT_EQ(TavZmdCurrentResult().filesSkipped, c.skipped);
  EXPECT_EQ(TavZmdCurrentResult().filesRefused, c.refused);
  if (!c.continued) {
    EXPECT_EQ(TavZmdData.hFile, 0);
  }
  EXPECT_EQ(ReadFile(TempPath("R.BIN")), local);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZrResume, ::testing::ValuesIn(kResumes),
                         [](const auto& info) { return std::string(info.param.label); });

// Past 2 GiB the positions are unsigned: a sparse 3 GiB file is continued
// from its end, and the data lands there.
TEST_F(ZReceiveTest, ResumesAFilePast2GiB) {
  constexpr std::uint32_t kHave = 0xC0000000;
  const std::string path = WriteTempFile("BIG.BIN", {});
  ASSERT_EQ(truncate(path.c_str(), kHave), 0);  // sparse: no disk used
  Start(ZOPT_CONTINUE);
  PeerSend(zwire::Offer("BIG.BIN", 0xC00003E8L));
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
