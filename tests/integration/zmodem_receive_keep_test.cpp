// Existing files under backup and overwrite: a backup never removes a file
// that is not itself kept, and an overwrite replaces the old file only once
// the new one is complete.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "zmodem_receive_wire.h"

namespace itest {
namespace {

namespace fs = std::filesystem;
using zwire::Bin;
using zwire::Pattern;
using zwire::Pos;
using zwire::Sub;
using ZrKeep = ZReceiveTest;

// Every file of the directory, by name, with its contents.
std::map<std::string, Bytes> Contents(const TransferFixture& t, const std::string& dir) {
  // Only the directory's own level is read, and each entry counts, so a working file left behind
  // by the receiver would show up in the size checks below.
  std::map<std::string, Bytes> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    out[e.path().filename().string()] = t.ReadFile(e.path().string());
  }
  return out;
}

// Looks for the bytes under any name, so the tests don't depend on how a backup is named. It
// proves something only because each file in a test has its own length and seed.
bool HeldSomewhere(const std::map<std::string, Bytes>& files, const Bytes& contents) {
  for (const auto& [name, bytes] : files) {
    if (bytes == contents) return true;
  }
  return false;
}

// Carries one file through to the ZRINIT that answers its ZEOF, so the directory can be read right
// after. A failed ASSERT leaves only this helper, not the calling test.
void Receive(ZReceiveTest* t, const std::string& name, const Bytes& data) {
  t->PeerSend(zwire::Offer(name, static_cast<long>(data.size())));
  ASSERT_TRUE(t->ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  // End byte 'h' closes the frame without asking for a ZACK, so ZEOF can follow directly.
  t->PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(data, 'h'),
                      zwire::Hex(ZEOF, Pos(static_cast<std::uint32_t>(data.size())))}));
  ASSERT_TRUE(t->ExpectPeerReceives(zwire::kZrinitAnswer));
}

TEST_F(ZrKeep, BackupOfAFileNamedLikeABackupKeepsTheOldFile) {
  const Bytes old = Pattern(30, 1);
  WriteTempFile("DATA.BAK", old);
  Start(ZOPT_BACKUP);
  Receive(this, "DATA.BAK", Pattern(20, 2));
  const auto files = Contents(*this, dir_);
  // The new file and the kept old one, nothing more.
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.at("DATA.BAK"), Pattern(20, 2));
  EXPECT_TRUE(HeldSomewhere(files, old)) << "the old DATA.BAK is gone";
}

TEST_F(ZrKeep, TwoFilesWithOneBackupNameKeepEveryOldFile) {
  const Bytes oldTxt = Pattern(11, 1);
  const Bytes oldCsv = Pattern(12, 2);
  const Bytes oldBak = Pattern(13, 3);
  WriteTempFile("data.txt", oldTxt);
  WriteTempFile("data.csv", oldCsv);
  WriteTempFile("data.BAK", oldBak);
  Start(ZOPT_BACKUP);
  Receive(this, "data.txt", Pattern(21, 4));
  Receive(this, "data.csv", Pattern(22, 5));
  const auto files = Contents(*this, dir_);
  EXPECT_EQ(files.size(), 5u);
  EXPECT_EQ(files.at("data.txt"), Pattern(21, 4));
  EXPECT_EQ(files.at("data.csv"), Pattern(22, 5));
  EXPECT_EQ(files.at("data.BAK"), oldBak);
  // The numbered backups keep the whole name: each says whose it is.
  EXPECT_EQ(files.at("data.txt.1.BAK"), oldTxt);
  EXPECT_EQ(files.at("data.csv.1.BAK"), oldCsv);
}

// The first backup takes the plain STEM.BAK where it is free.
TEST_F(ZrKeep, FirstBackupIsStemBak) {
  const Bytes old = Pattern(30, 1);
  WriteTempFile("a.bin", old);
  Start(ZOPT_BACKUP);
  Receive(this, "a.bin", Pattern(20, 2));
  const auto files = Contents(*this, dir_);
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.at("a.bin"), Pattern(20, 2));
  EXPECT_EQ(files.at("a.BAK"), old);
}

TEST_F(ZrKeep, OverwriteReplacesTheOldFileOnlyWhenTheNewOneIsComplete) {
  const Bytes old = Pattern(30, 1);
  const Bytes file = Pattern(20, 2);
  WriteTempFile("DATA.TXT", old);
  Start(ZOPT_OVERWRITE);
  PeerSend(zwire::Offer("DATA.TXT", 20));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  // End byte 'k' asks for a ZACK. Its position, 10, shows that half of the 20 bytes was taken
  // before the old file is checked.
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(Bytes(file.begin(), file.begin() + 10), 'k')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZACK, Pos(10))));
  EXPECT_EQ(ReadFile(TempPath("DATA.TXT")), old);
  // The 'k' also ended the frame, so the rest needs a new ZDATA header at position 10.
  PeerSend(Concat({Bin(ZDATA, Pos(10)), Sub(Bytes(file.begin() + 10, file.end()), 'h'),
                   zwire::Hex(ZEOF, Pos(20))}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  const auto files = Contents(*this, dir_);
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(files.at("DATA.TXT"), file);
}

// A receive over an existing file that is cut leaves the old file where it
// was (for backup: no backup yet, the old file moves only when the new one
// is complete) and what arrived in the partial file, which the result names.
struct UnfinishedCase {
  const char* name;
  int option;
};
constexpr UnfinishedCase kUnfinished[] = {{"overwrite", ZOPT_OVERWRITE}, {"backup", ZOPT_BACKUP}};

class ZrKeepUnfinished : public ZReceiveTest,
                         public ::testing::WithParamInterface<UnfinishedCase> {};

TEST_P(ZrKeepUnfinished, LeavesTheOldFileAndThePartialOne) {
  const Bytes old = Pattern(30, 1);
  WriteTempFile("DATA.TXT", old);
  Start(GetParam().option);
  PeerSend(zwire::Offer("DATA.TXT", 20));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(Pattern(10, 2), 'k')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZACK, Pos(10))));
  ClosePeer();
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  const auto files = Contents(*this, dir_);
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.at("DATA.TXT"), old);
  EXPECT_EQ(files.at("DATA.TXT.part"), Pattern(10, 2));
  EXPECT_EQ(std::string(TavZmdCurrentResult().partFile), PartPath("DATA.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Options, ZrKeepUnfinished, ::testing::ValuesIn(kUnfinished),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace itest
