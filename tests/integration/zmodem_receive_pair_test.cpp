// Our ZMODEM sender against our ZMODEM receiver, each in its own process on
// one virtual time: sizes around the subpacket edges, and a partial file
// continued from where it ends.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "api/entry_points.h"
#include "support/side_runner.h"
#include "tavzmd/tavzmd.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ZmodemPair : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavzmd-zpair-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ / "src");
    fs::create_directory(dir_ / "in");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Sends `data` as data.bin from the child to the parent's receive
  // directory (with the standing choice `nZOption` for a file that is
  // there); returns what arrived there.
  Bytes Transfer(const Bytes& data, int nZOption = 1) {
    const fs::path source = dir_ / "src" / "data.bin";
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    const std::string in = (dir_ / "in").string();
    // Ten virtual minutes: far more than any of these files needs.
    constexpr int kLimitSeconds = 600;
    sides::SideRun receiver{[&](win::HWND w) { return TavZmdZMODEM_R(w, in.c_str(), nZOption, 0); },
                            "", kLimitSeconds};
    sides::SideRun sender{[&](win::HWND w) { return TavZmdZMODEM_S(w, nullptr); }, source.string(),
                          kLimitSeconds};
    const auto result = sides::RunReceiverAndSender(receiver, sender);
    EXPECT_EQ(result.parentStatus, TAVZMD_COMPLETED) << "receiver";
    EXPECT_EQ(result.childStatus, TAVZMD_COMPLETED) << "sender";
    return ReadAll(dir_ / "in" / "data.bin");
  }

  fs::path dir_;
};

class ZmodemPairSizes : public ZmodemPair, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ZmodemPairSizes, CleanLineDeliversTheFile) {
  const Bytes data = RandomBytes(GetParam(), static_cast<unsigned>(GetParam()) + 1);
  EXPECT_EQ(Transfer(data), data);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ZmodemPairSizes,
                         ::testing::Values(0, 1, 1023, 1024, 1025, 8192, 100000));

TEST_F(ZmodemPair, PartialFileIsContinuedFromItsEnd) {
  const Bytes data = RandomBytes(300000, 5);
  std::ofstream(dir_ / "in" / "data.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), 123456);
  EXPECT_EQ(Transfer(data, 2), data);
}

}  // namespace
