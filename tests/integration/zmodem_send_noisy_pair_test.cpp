// Our ZMODEM sender to our receiver, each in its own process on one virtual
// time, on a line that damages bytes in both directions: the file arrives
// whole and both sides end completed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "api/entry_points.h"
#include "support/lockstep.h"
#include "support/side_runner.h"
#include "tavzmd/tavzmd.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// One run of the test. The test is deterministic for a given case: rate and seed alone fix the
// file's contents and the damage settings.
struct NoiseCase {
  const char* name;
  double corrupt;
  std::uint64_t seed;
};

class ZmodemNoisyPair : public ::testing::TestWithParam<NoiseCase> {
 protected:
  // mkdtemp rewrites the X's in place, so the template has to be a writable array. Source and
  // received file are both called data.bin, hence a directory for each.
  void SetUp() override {
    char tmpl[] = "/tmp/tavzmd-znoisy-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ / "src");
    fs::create_directory(dir_ / "in");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(ZmodemNoisyPair, TheFileArrivesWhole) {
  const NoiseCase& c = GetParam();
  // A fixed seed makes a failing case repeatable; cases sharing a seed, such as e5_s1 and e4_s1,
  // send identical bytes.
  std::mt19937 rng(static_cast<unsigned>(c.seed));
  Bytes data(300000);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  const fs::path source = dir_ / "src" / "data.bin";
  // The temporary stream closes at the end of this statement, so the data is on file before the
  // sender opens it.
  std::ofstream(source, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  const std::string in = (dir_ / "in").string();
  constexpr int kLimitSeconds = 600;
  sides::SideRun receiver{[&](win::HWND w) { return TavZmdZMODEM_R(w, in.c_str(), 1, 0); }, "",
                          kLimitSeconds};
  sides::SideRun sender{[&](win::HWND w) { return TavZmdZMODEM_S(w, nullptr); }, source.string(),
                        kLimitSeconds};
  host::MemoryFaults toReceiver;
  toReceiver.seed = c.seed;
  toReceiver.corruptRate = c.corrupt;
  // Same rate, different seed: with seed 1 the other direction uses 101, so the two directions do
  // not share one damage pattern.
  host::MemoryFaults toSender = toReceiver;
  toSender.seed = c.seed + 100;
  // Order matters: the first callback is the receiver, reported as parentStatus, the second the
  // sender, reported as childStatus.
  const auto result = lockstep::RunPair(
      [&](std::unique_ptr<host::Link> link, win::Clock& clock) {
        return sides::RunTransferSide(std::move(link), clock, receiver);
      },
      [&](std::unique_ptr<host::Link> link, win::Clock& clock) {
        return sides::RunTransferSide(std::move(link), clock, sender);
      },
      toSender, toReceiver);
  EXPECT_EQ(result.parentStatus, TAVZMD_COMPLETED) << "receiver";
  EXPECT_EQ(result.childStatus, TAVZMD_COMPLETED) << "sender";
  std::ifstream got(dir_ / "in" / "data.bin", std::ios::binary);
  // A file that never arrived reads as empty and fails here, as it cannot equal 300000 bytes.
  EXPECT_TRUE(Bytes(std::istreambuf_iterator<char>(got), std::istreambuf_iterator<char>()) == data);
}

INSTANTIATE_TEST_SUITE_P(Lines, ZmodemNoisyPair,
                         ::testing::Values(NoiseCase{"e5_s1", 1e-5, 1}, NoiseCase{"e5_s2", 1e-5, 2},
                                           NoiseCase{"e4_s1", 1e-4, 1}, NoiseCase{"e4_s2", 1e-4, 2},
                                           NoiseCase{"e4_s3", 1e-4, 3}),
                         [](const ::testing::TestParamInfo<NoiseCase>& info) {
                           // Used as the test name's suffix, so names must be unique and hold only
                           // letters, digits and underscores.
                           return info.param.name;
                         });

}  // namespace
