// A symbolic link in the receive directory is never written through: its
// target outside the directory stays as it was, or is never created.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "zmodem_receive_wire.h"

namespace itest {
namespace {

namespace fs = std::filesystem;
using zwire::Pos;

struct LinkCase {
  const char* label;
  int nZOption;
  bool dangling;  // the target does not exist
};

const LinkCase kLinks[] = {
    {"overwrite", ZOPT_OVERWRITE, false},
    {"continue", ZOPT_CONTINUE, false},
    {"overwrite_dangling", ZOPT_OVERWRITE, true},
    {"continue_dangling", ZOPT_CONTINUE, true},
};

class ZrSymlink : public ZReceiveTest, public ::testing::WithParamInterface<LinkCase> {
 protected:
  void SetUp() override {
    ZReceiveTest::SetUp();
    outside_ = dir_ + ".outside";
    fs::remove(outside_);
  }
  void TearDown() override {
    fs::remove(outside_);
    ZReceiveTest::TearDown();
  }
  std::string outside_;
};

TEST_P(ZrSymlink, TargetOutsideTheDirectoryIsNeverWritten) {
  const LinkCase& c = GetParam();
  const Bytes old = zwire::Pattern(10, 3);
  if (!c.dangling) WriteTempFile("../" + fs::path(outside_).filename().string(), old);
  ASSERT_EQ(::symlink(outside_.c_str(), TempPath("L.BIN").c_str()), 0);
  Start(c.nZOption);
  PeerSend(zwire::Offer("L.BIN", 20));
  // Refused, or (a name that cannot be created) given up after the save
  // dialogs; never a ZRPOS.
  ASSERT_TRUE(RunUntil([this] { return PeerReceived().size() >= zwire::Hex(ZSKIP).size(); }, 5s));
  const Bytes answer = TakePeerReceived();
  EXPECT_TRUE(answer == zwire::Hex(ZSKIP) || answer == zwire::Hex(ZABORT)) << Hex(answer);
  EXPECT_EQ(TavZmdData.hFile, 0);
  if (c.dangling) {
    EXPECT_FALSE(fs::exists(outside_));
  } else {
    EXPECT_EQ(ReadFile(outside_), old);
    EXPECT_EQ(TavZmdCurrentResult().filesRefused, 1u);
  }
  EXPECT_TRUE(fs::is_symlink(TempPath("L.BIN")));
}

INSTANTIATE_TEST_SUITE_P(Options, ZrSymlink, ::testing::ValuesIn(kLinks),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace itest
