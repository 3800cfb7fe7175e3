// A hostile sender: names that try to leave the receive directory, names
// that cannot be shown, information without a name, sizes out of range.
// Nothing may appear outside the receive directory; each file is stored
// under its reduced name or skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "zmodem_receive_wire.h"

namespace itest {
namespace {

namespace fs = std::filesystem;
using zwire::Bin;
using zwire::Pos;
using zwire::Sub;

struct HostileCase {
  const char* label;
  Bytes info;          // the ZFILE subpacket's data
  const char* stored;  // the reduced name, or null when the file is refused
};

Bytes Named(const std::string& name) { return zwire::Info(name, "6 0 100644"); }

const HostileCase kHostile[] = {
    {"parent", Named("../x"), "x"},
    {"absolute", Named("/tmp/x"), "x"},
    {"climbing", Named("a/../../x"), "x"},
    {"drive", Named("C:\\x"), "x"},
    {"empty", Named(""), nullptr},
    {"only_dots", Named(".."), nullptr},
    {"too_long", Named(std::string(300, 'n')), nullptr},
    {"newline", Named("evil\nname"), nullptr},
    {"terminal_escape", Named("\x1b]0;title\x07"), nullptr},
    {"no_nul", zwire::Text("unterminated-name"), nullptr},
    {"size_too_big", zwire::Info("big", "99999999999 0 100644"), nullptr},
    {"size_negative", zwire::Info("neg", "-5 0 100644"), nullptr},
};

struct Mark {
  bool exists;
  ino_t inode;
  std::int64_t mtime;
};

Mark MarkOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return {false, 0, 0};
  return {true, st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_nsec) + st.st_mtim.tv_sec};
}

bool Same(const Mark& a, const Mark& b) {
  return a.exists == b.exists && a.inode == b.inode && a.mtime == b.mtime;
}

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    names.insert(fs::relative(e.path(), dir).string());
  }
  return names;
}

using ZrHostile = ZReceiveTest;

TEST_F(ZrHostile, NothingLeavesTheReceiveDirectory) {
  const std::string parent = fs::path(dir_).parent_path().string();
  const std::vector<std::string> outside = {parent + "/x", "/tmp/x", "/x", dir_ + "/../x"};
  std::vector<Mark> before;
  for (const auto& p : outside) before.push_back(MarkOf(p));

  Start(1);  // overwrite: every reduced "x" lands on the same file
  unsigned stored = 0;
  unsigned refused = 0;
  for (const HostileCase& c : kHostile) {
    SCOPED_TRACE(c.label);
    PeerSend(Concat({Bin(ZFILE), Sub(c.info, 'k')}));
    if (c.stored == nullptr) {
      ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZSKIP)));
      ++refused;
      continue;
    }
    ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
    EXPECT_STREQ(TavZmdData.szFilePath, c.stored);
    EXPECT_EQ(std::string(TavZmdData.szWorkPath), dir_ + "/" + c.stored);
    const Bytes data = zwire::Text((std::string(c.label) + "______").substr(0, 6));  // offered: 6
    PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(data, 'h'),
                     zwire::Hex(ZEOF, Pos(static_cast<std::uint32_t>(data.size())))}));
    ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
    EXPECT_EQ(ReadFile(TempPath(c.stored)), data);
    ++stored;
  }
  EXPECT_EQ(TavZmdCurrentResult().filesDone, stored);
  EXPECT_EQ(TavZmdCurrentResult().filesRefused, refused);
  PeerSend(zwire::Hex(ZFIN));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZFIN)));
  ASSERT_TRUE(RunUntilTransferEnds(5s));

  EXPECT_EQ(Listing(dir_), std::set<std::string>({"x"}));
  for (std::size_t i = 0; i < outside.size(); ++i) {
    EXPECT_TRUE(Same(before[i], MarkOf(outside[i]))) << outside[i] << " was touched";
  }
  TavZmdResult r{};
  EXPECT_EQ(TavZmdGetResult(&r), TAVZMD_COMPLETED);
  EXPECT_STREQ(r.lastFile, "x");
}

// An intact subpacket longer than the file information's room is refused
// at once: asked for again, the sender would only send it again.
TEST_F(ZrHostile, OversizedInformationIsRefused) {
  Start();
  PeerSend(Concat({Bin(ZFILE), Sub(Named(std::string(4000, 'n')), 'k')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZSKIP)));
  ExpectSilence();
  EXPECT_TRUE(Listing(dir_).empty());
}

}  // namespace
}  // namespace itest
