// Resuming onto an existing file: only a shorter one is continued; one as
// long as the offer is already complete (skipped), and a longer one can
// never be the start of the offered file (refused). Nothing is written to
// a file that is not continued.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace itest
