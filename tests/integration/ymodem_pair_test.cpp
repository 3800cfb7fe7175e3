// Our YMODEM sender to our receiver, each in its own process on one virtual
// time: a batch on a line that drops and damages bytes both ways arrives
// whole, cut to each file's size; YMODEM-g on a clean line streams it.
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

class YmodemPair : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavzmd-ypair-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ / "src");
    fs::create_directory(dir_ / "in");
    std::mt19937 rng(17);
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
      Bytes data(kSizes[i]);
      for (auto& b : data) b = static_cast<unsigned char>(rng());
      paths_.push_back((dir_ / "src" / kNames[i]).string());
      std::ofstream(paths_.back(), std::ios::binary)
          .write(reinterpret_cast<const char*>(data.data()),
                 static_cast<std::streamsize>(data.size()));
      contents_.push_back(std::move(data));
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the batch with our receiver in this process; both must complete.
  void Run(bool streaming, host::MemoryFaults toSender, host::MemoryFaults toReceiver) {
    const std::string in = (dir_ / "in").string();
    constexpr int kLimitSeconds = 900;
    sides::SideRun receiver{[&](win::HWND w) {
                              return streaming ? TavZmdYR_G(w, in.c_str(), 1)
                                               : TavZmdYR(w, in.c_str(), 1);
                            },
                            "", kLimitSeconds};
    sides::SideRun sender{[&](win::HWND w) {
                            std::vector<const char*> argv;
                            for (const std::string& p : paths_) argv.push_back(p.c_str());
                            return TavZmdYS(w, argv.data(), static_cast<int>(argv.size()));
                          },
                          "", kLimitSeconds};
    const auto result = sides::RunReceiverAndSender(receiver, sender, toSender, toReceiver);
    EXPECT_EQ(result.parentStatus, TAVZMD_COMPLETED) << "receiver";
    EXPECT_EQ(result.childStatus, TAVZMD_COMPLETED) << "sender";
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      std::ifstream got(dir_ / "in" / kNames[i], std::ios::binary);
      EXPECT_TRUE(Bytes(std::istreambuf_iterator<char>(got), std::istreambuf_iterator<char>()) ==
                  contents_[i])
          << kNames[i];
    }
  }

  const std::vector<std::string> kNames = {"one.bin", "empty.bin", "three.bin"};
  const std::vector<std::size_t> kSizes = {150000, 0, 1025};
  fs::path dir_;
  std::vector<std::string> paths_;
  std::vector<Bytes> contents_;
};

TEST_F(YmodemPair, ABatchArrivesWholeOnALineThatDropsAndDamagesBytes) {
  // One byte in 5,000 is lost or changed, in each direction.
  Run(false, host::MemoryFaults{23, 1.0 / 10000, 1.0 / 10000, 0},
      host::MemoryFaults{11, 1.0 / 10000, 1.0 / 10000, 0});
}

TEST_F(YmodemPair, YmodemGStreamsABatchOnACleanLine) { Run(true, {}, {}); }

}  // namespace
