// Our XMODEM sender against our XMODEM receiver, each in its own process on
// one virtual time: every size around the block boundaries in each form, and
// a line that drops and corrupts bytes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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

// Writes random data to a source file, sends it through one XMODEM form and compares what the
// other process stored with the same data filled up to whole blocks. Transfer does the run in the
// test's own temporary directory and checks both outcomes; Filled works out the expected bytes.
// Fixed seeds give the same data on each run.
std::vector<unsigned char> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

std::vector<unsigned char> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class XmodemPair : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavzmd-xpair-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Sends `data` from the child to the parent; returns what the parent stored.
  std::vector<unsigned char> Transfer(const sides::XmodemForm& form,
                                      const std::vector<unsigned char>& data,
                                      host::MemoryFaults toSender = {},
                                      host::MemoryFaults toReceiver = {}) {
    const fs::path source = dir_ / "source.bin";
    const fs::path target = dir_ / "target.bin";
    // The stream is a temporary, flushed and closed at the end of this statement, before the
    // sender runs.
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    sides::SideRun receiver{[&](win::HWND w) { return form.receive(w, dir_.c_str(), 0); },
                            target.string()};
    sides::SideRun sender{[&](win::HWND w) { return form.send(w, dir_.c_str(), 0); },
                          source.string()};
    const auto result = sides::RunReceiverAndSender(receiver, sender, toSender, toReceiver);
    // Fatal ASSERT forms need a void function, so a bad status is only recorded here and the
    // stored file is still read and compared.
    EXPECT_EQ(result.parentStatus, TAVZMD_COMPLETED) << "receiver";
    EXPECT_EQ(result.childStatus, TAVZMD_COMPLETED) << "sender";
    return ReadAll(target);
  }

  // XMODEM carries no file length, so the fill stays in the stored file. With 128-byte blocks, 129
  // bytes give (129 + 127) / 128 = 2 blocks, or 256 bytes; 128 and 0 stay as they are.
  static std::vector<unsigned char> Filled(const std::vector<unsigned char>& data,
                                           std::size_t block) {
    std::vector<unsigned char> v = data;
    v.resize((data.size() + block - 1) / block * block, 0x1A);
    return v;
  }

  fs::path dir_;
};

TEST_F(XmodemPair, EverySizeArrivesWithItsFillInEachForm) {
  // 3 MiB is 24,576 blocks of 128 bytes or 3,072 of 1,024, so the one-byte block number wraps many
  // times.
  const std::size_t sizes[] = {0, 1, 127, 128, 129, 1023, 1024, 1025, 3 * 1024 * 1024};
  for (const sides::XmodemForm& form : sides::kXmodemForms) {
    for (std::size_t size : sizes) {
      SCOPED_TRACE(std::string(form.name) + " " + std::to_string(size));
      const auto data = RandomBytes(size, static_cast<unsigned>(size) + 7);
      EXPECT_EQ(Transfer(form, data), Filled(data, form.block));
    }
  }
}

TEST_F(XmodemPair, SurvivesALineThatDropsAndCorruptsBytes) {
  // One byte in 5,000 is lost or changed, in each direction.
  host::MemoryFaults toReceiver{11, 1.0 / 10000, 1.0 / 10000, 0};
  host::MemoryFaults toSender{23, 1.0 / 10000, 1.0 / 10000, 0};
  // At one byte in 5,000, these 262,144 bytes meet about 52 faults, so recovery runs many times in
  // each form.
  const auto data = RandomBytes(256 * 1024, 5);
  for (const sides::XmodemForm& form : sides::kXmodemForms) {
    SCOPED_TRACE(form.name);
    EXPECT_EQ(Transfer(form, data, toSender, toReceiver), Filled(data, form.block));
  }
}

}  // namespace
