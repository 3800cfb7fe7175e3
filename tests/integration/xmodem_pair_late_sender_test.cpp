// Our XMODEM receiver started first, our sender some seconds later, each in
// its own process: the receiver's repeated start bytes wait for the sender,
// and neither they nor the repeat of a damaged block may put the sender one
// answer ahead. Both sides end completed, and only with the whole file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "api/entry_points.h"
#include "host/port/port.h"
#include "platform/loop.h"
#include "session/tavzmd_data.h"
#include "support/lockstep.h"
#include "support/side_runner.h"
#include "tavzmd/tavzmd.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Passes the sender's bytes on, changing one: the `offset`-th byte after the
// first header (start byte, number, complement) of block `number`.
class DamageOneBlock final : public host::Link {
 public:
  DamageOneBlock(std::unique_ptr<host::Link> inner, unsigned char number, int offset)
      : inner_(std::move(inner)), number_(number), countdown_(offset) {}

  ssize_t Read(void* buffer, std::size_t size) override { return inner_->Read(buffer, size); }
  ssize_t Write(const void* data, std::size_t size) override {
    const auto* in = static_cast<const unsigned char*>(data);
    std::vector<unsigned char> out(in, in + size);
    for (unsigned char& b : out) {
      if (found_ && countdown_ > 0 && --countdown_ == 0) b ^= 0x40;
      if (!found_ && (prev2_ == SOH || prev2_ == STX) && prev1_ == number_ &&
          b == static_cast<unsigned char>(~number_)) {
        found_ = true;
      }
      prev2_ = prev1_;
      prev1_ = b;
    }
    return inner_->Write(out.data(), out.size());
  }
  int ReadFd() const override { return inner_->ReadFd(); }
  int WriteFd() const override { return inner_->WriteFd(); }
  void SetWakeup(std::function<void()> wake) override { inner_->SetWakeup(std::move(wake)); }
  bool CarrierPresent() override { return inner_->CarrierPresent(); }
  std::string Describe() const override { return inner_->Describe(); }

 private:
  std::unique_ptr<host::Link> inner_;
  unsigned char number_;
  int countdown_;
  bool found_ = false;
  unsigned char prev1_ = 0, prev2_ = 0;
};

// Runs the loop for `delay` of virtual time, taking the port's own data
// notifications out of the caller's way (they would read as a final one).
void WaitBeforeStarting(std::chrono::seconds delay) {
  win::Loop& loop = win::Loop::Get();
  bool due = false;
  loop.AddTimer(delay, win::Nanos(0), [&] { due = true; });
  win::MSG m;
  while (!due && win::GetMessageA(&m, nullptr, 0, 0)) {
    if (m.message != tavhpt::MSG_DATA) win::DispatchMessageA(&m);
  }
}

class XmodemLateSender : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavzmd-xlate-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(XmodemLateSender, StaleStartBytesAndADamagedLastBlockLoseNothing) {
  std::mt19937 rng(13);
  std::vector<unsigned char> data(5000);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  const fs::path source = dir_ / "source.bin";
  std::ofstream(source, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // 12 s: one repeated start byte waits; 25 s: two.
  for (const std::chrono::seconds delay : {12s, 25s}) {
    for (const sides::XmodemForm& form : sides::kXmodemForms) {
      for (const bool damaged : {false, true}) {
        SCOPED_TRACE(std::string(form.name) + " after " + std::to_string(delay.count()) + " s" +
                     (damaged ? ", last block damaged" : ""));
        const fs::path target = dir_ / "target.bin";
        fs::remove(target);
        const auto lastBlock =
            static_cast<unsigned char>((data.size() + form.block - 1) / form.block);
        sides::SideRun receiver{[&](win::HWND w) { return form.receive(w, dir_.c_str(), 0); },
                                target.string()};
        sides::SideRun sender{[&](win::HWND w) {
                                WaitBeforeStarting(delay);
                                return form.send(w, dir_.c_str(), 0);
                              },
                              source.string()};
        const auto result = lockstep::RunPair(
            [&](std::unique_ptr<host::Link> link, win::Clock& clock) {
              return sides::RunTransferSide(std::move(link), clock, receiver);
            },
            [&](std::unique_ptr<host::Link> link, win::Clock& clock) {
              if (damaged) link = std::make_unique<DamageOneBlock>(std::move(link), lastBlock, 4);
              return sides::RunTransferSide(std::move(link), clock, sender);
            });
        EXPECT_EQ(result.parentStatus, TAVZMD_COMPLETED) << "receiver";
        EXPECT_EQ(result.childStatus, TAVZMD_COMPLETED) << "sender";
        std::ifstream in(target, std::ios::binary);
        const std::vector<unsigned char> stored{std::istreambuf_iterator<char>(in),
                                                std::istreambuf_iterator<char>()};
        std::vector<unsigned char> expected = data;
        expected.resize(lastBlock * form.block, 0x1A);
        EXPECT_EQ(stored.size(), expected.size());
        EXPECT_TRUE(stored == expected);
      }
    }
  }
}

}  // namespace
