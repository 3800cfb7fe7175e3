// Our ZMODEM sender to our receiver, each in its own process on one virtual
// time, on lines that damage bytes both ways and with TavZmdSetOptions on
// one side or both: whatever framing the two agree, the file arrives whole
// and both sides end completed.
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

struct PairCase {
  const char* name;
  double corrupt;      // per byte, both ways
  std::uint64_t seed;  // of the damage (the sender's way: seed + 100) and of the file
  std::size_t size;
  unsigned receiverOptions;
  unsigned senderOptions;
};

class ZmodemPairLine : public ::testing::TestWithParam<PairCase> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavzmd-zpair-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ / "src");
    fs::create_directory(dir_ / "in");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Our receiver (the parent) and sender (the child) on a line that damages
  // `corrupt` of the bytes each way, seeded by `seed` (the sender's way by
  // seed + 100); both must end completed.
  static void RunBothEnds(const sides::SideRun& receiver, const sides::SideRun& sender,
                          double corrupt, std::uint64_t seed) {
    host::MemoryFaults toReceiver;
    toReceiver.seed = seed;
    toReceiver.corruptRate = corrupt;
    host::MemoryFaults toSender = toReceiver;
    toSender.seed = seed + 100;
    const auto result = sides::RunReceiverAndSender(receiver, sender, toSender, toReceiver);
    EXPECT_EQ(result.parentStatus, TAVZMD_COMPLETED) << "receiver";
    EXPECT_EQ(result.childStatus, TAVZMD_COMPLETED) << "sender";
  }
  fs::path dir_;
};

TEST_P(ZmodemPairLine, TheFileArrivesWhole) {
  const PairCase& c = GetParam();
  std::mt19937 rng(static_cast<unsigned>(c.seed));
  Bytes data(c.size);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  const fs::path source = dir_ / "src" / "data.bin";
  std::ofstream(source, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  const std::string in = (dir_ / "in").string();
  constexpr int kLimitSeconds = 600;
  sides::SideRun receiver{[&](win::HWND w) {
                            TavZmdSetOptions(c.receiverOptions);
                            return TavZmdZMODEM_R(w, in.c_str(), 1, 0);
                          },
                          "", kLimitSeconds};
  sides::SideRun sender{[&](win::HWND w) {
                          TavZmdSetOptions(c.senderOptions);
                          return TavZmdZMODEM_S(w, nullptr);
                        },
                        source.string(), kLimitSeconds};
  RunBothEnds(receiver, sender, c.corrupt, c.seed);
  std::ifstream got(dir_ / "in" / "data.bin", std::ios::binary);
  EXPECT_TRUE(Bytes(std::istreambuf_iterator<char>(got), std::istreambuf_iterator<char>()) == data);
}

constexpr unsigned kCrc32 = TAVZMD_OPT_CRC32;
constexpr unsigned kAll = TAVZMD_OPT_CRC32 | TAVZMD_OPT_ESCAPE_ALL;
// The damaged lines are where a sender's recovery shows: 300 KB, so that
// errors fall inside a running stream.
constexpr std::size_t kNoisy = 300000;
constexpr std::size_t kFraming = 100000;

INSTANTIATE_TEST_SUITE_P(
    Lines, ZmodemPairLine,
    ::testing::Values(PairCase{"e5_s1", 1e-5, 1, kNoisy, 0, 0},
                      PairCase{"e5_s2", 1e-5, 2, kNoisy, 0, 0},
                      PairCase{"e4_s1", 1e-4, 1, kNoisy, 0, 0},
                      PairCase{"e4_s2", 1e-4, 2, kNoisy, 0, 0},
                      PairCase{"e4_s3", 1e-4, 3, kNoisy, 0, 0},
                      PairCase{"crc32_both", 0, 7, kFraming, kCrc32, kCrc32},
                      PairCase{"crc32_receiver_only", 0, 7, kFraming, kCrc32, 0},
                      PairCase{"crc32_sender_only", 0, 7, kFraming, 0, kCrc32},
                      PairCase{"crc32_both_noisy", 1e-4, 7, kFraming, kCrc32, kCrc32},
                      PairCase{"escape_all_both", 0, 7, kFraming, kAll, kAll},
                      PairCase{"escape_all_receiver_only", 0, 7, kFraming, kAll, 0},
                      PairCase{"escape_all_sender_only", 0, 7, kFraming, 0, kAll},
                      PairCase{"escape_all_both_noisy", 1e-4, 7, kFraming, kAll, kAll}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return info.param.name; });

// A batch on a damaged line: every file arrives whole, an empty one too,
// and both sides end completed.
TEST_F(ZmodemPairLine, ABatchArrivesWholeOnADamagedLine) {
  std::mt19937 rng(11);
  const std::vector<std::string> names = {"one.bin", "empty.bin", "three.bin"};
  const std::vector<std::size_t> sizes = {150000, 0, 100000};
  std::vector<Bytes> contents;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Bytes data(sizes[i]);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    paths.push_back((dir_ / "src" / names[i]).string());
    std::ofstream(paths.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    contents.push_back(std::move(data));
  }
  const std::string in = (dir_ / "in").string();
  constexpr int kLimitSeconds = 600;
  sides::SideRun receiver{[&](win::HWND w) { return TavZmdZMODEM_R(w, in.c_str(), 1, 0); }, "",
                          kLimitSeconds};
  sides::SideRun sender{[&](win::HWND w) {
                          std::vector<const char*> argv;
                          for (const std::string& p : paths) argv.push_back(p.c_str());
                          return TavZmdZMODEM_SBatch(w, argv.data(), static_cast<int>(argv.size()));
                        },
                        "", kLimitSeconds};
  RunBothEnds(receiver, sender, 1e-4, 11);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::ifstream got(dir_ / "in" / names[i], std::ios::binary);
    EXPECT_TRUE(Bytes(std::istreambuf_iterator<char>(got), std::istreambuf_iterator<char>()) ==
                contents[i])
        << names[i];
  }
}

}  // namespace
