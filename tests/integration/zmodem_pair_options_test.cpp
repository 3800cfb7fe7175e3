// Our ZMODEM sender to our receiver, each in its own process on one virtual
// time, with TavZmdSetOptions on one side or both: whatever framing the two
// agree, on a clean line and on one that damages bytes both ways, the file
// arrives whole and both sides end completed.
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

// Sends one random 100000-byte file from a sender process to a receiver process and compares what
// lands on disk with what was sent. A case gives the two sides their option bits and the share of
// bytes to damage. The fixture makes a fresh directory with src and in, the test writes the source
// file there, and RunPair runs both sides to their end before the statuses and the received file
// are looked at.
struct OptionsCase {
  const char* name;
  unsigned receiverOptions;
  unsigned senderOptions;
  double corrupt;
};

class ZmodemOptionsPair : public ::testing::TestWithParam<OptionsCase> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavzmd-zopts-XXXXXX";
    // mkdtemp writes the final name into tmpl itself, so tmpl has to be a writable array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ / "src");
    fs::create_directory(dir_ / "in");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(ZmodemOptionsPair, TheFileArrivesWhole) {
  const OptionsCase& c = GetParam();
  std::mt19937 rng(7);
  Bytes data(100000);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  const fs::path source = dir_ / "src" / "data.bin";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the sender opens it.
  std::ofstream(source, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  const std::string in = (dir_ / "in").string();
  constexpr int kLimitSeconds = 600;
  // The options are set inside the lambda, so they take effect in the process of this side alone.
  // The lambda refers to c and in, which outlive the RunPair call.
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
  host::MemoryFaults toReceiver;
  toReceiver.corruptRate = c.corrupt;
  // The copy keeps the damage rate equal both ways; only the seed is then set apart. At 1e-4 about
  // ten of the 100000 file bytes are hit on their way.
  host::MemoryFaults toSender = toReceiver;
  toSender.seed = 101;
  const auto result = lockstep::RunPair(
      [&](std::unique_ptr<host::Link> link, win::Clock& clock) {
        return sides::RunTransferSide(std::move(link), clock, receiver);
      },
      [&](std::unique_ptr<host::Link> link, win::Clock& clock) {
        return sides::RunTransferSide(std::move(link), clock, sender);
      },
      toSender, toReceiver);
  // The first function given to RunPair runs as the parent, the second as the child.
  EXPECT_EQ(result.parentStatus, TAVZMD_COMPLETED) << "receiver";
  EXPECT_EQ(result.childStatus, TAVZMD_COMPLETED) << "sender";
  std::ifstream got(dir_ / "in" / "data.bin", std::ios::binary);
  // A file that never arrived reads as empty and fails here too.
  EXPECT_TRUE(Bytes(std::istreambuf_iterator<char>(got), std::istreambuf_iterator<char>()) == data);
}

constexpr unsigned kCrc32 = TAVZMD_OPT_CRC32;
// Includes the CRC-32 bit, so the escape_all cases ask for both.
constexpr unsigned kAll = TAVZMD_OPT_CRC32 | TAVZMD_OPT_ESCAPE_ALL;

INSTANTIATE_TEST_SUITE_P(Options, ZmodemOptionsPair,
                         ::testing::Values(OptionsCase{"crc32_both", kCrc32, kCrc32, 0},
                                           OptionsCase{"crc32_receiver_only", kCrc32, 0, 0},
                                           OptionsCase{"crc32_sender_only", 0, kCrc32, 0},
                                           OptionsCase{"crc32_both_noisy", kCrc32, kCrc32, 1e-4},
                                           OptionsCase{"escape_all_both", kAll, kAll, 0},
                                           OptionsCase{"escape_all_receiver_only", kAll, 0, 0},
                                           OptionsCase{"escape_all_sender_only", 0, kAll, 0},
                                           OptionsCase{"escape_all_both_noisy", kAll, kAll, 1e-4}),
                         [](const ::testing::TestParamInfo<OptionsCase>& info) {
                           return info.param.name;
                         });

}  // namespace
