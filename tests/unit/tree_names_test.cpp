// Names with directories: what a send announces for a marked path, the
// check of an offered path, and the confined tree the receive writes in,
// whose links fail the file calls even when put there after the check.
#include "session/tree_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win.h"
#include "session/incoming_file.h"
#include "tavzmd/tavzmd.h"

namespace {

// Holds option flags for one scope: TavZmdSetOptions returns the flags it replaces, and the
// destructor sets those again, so a test that stops at a failed assertion does not pass its flags
// on to the next.
struct Options {
  explicit Options(unsigned flags) { previous = TavZmdSetOptions(flags); }
  ~Options() { TavZmdSetOptions(static_cast<unsigned>(previous)); }
  int previous;
};

struct Announced {
  const char* path;
  const char* tree;   // with TAVZMD_OPT_TREE_NAMES
  const char* plain;  // without
};

// In the third row the last of two marks counts: `b/f` with the option, `f` without. The last two
// rows have a mark too, but a `..` or a second slash follows it, so only the final component is
// announced.
const Announced kAnnounced[] = {
    {"/home/u/./proj/a/f", "proj/a/f", "f"},
    {"./proj/f", "proj/f", "f"},
    {"src/./proj/./b/f", "b/f", "f"},
    {"/home/u/proj/f", "f", "f"},
    {"x/./../etc/f", "f", "f"},
    {"x/.//etc/f", "f", "f"},
};

TEST(TreeNames, AnnouncesWhatFollowsTheLastMark) {
  for (const Announced& a : kAnnounced) {
    {
      const Options o(TAVZMD_OPT_TREE_NAMES);
      EXPECT_STREQ(TavZmdAnnouncedName(a.path), a.tree) << a.path;
    }
    const Options o(0);
    EXPECT_STREQ(TavZmdAnnouncedName(a.path), a.plain) << a.path;
  }
}

struct Offered {
  std::string name;
  int reason;        // with TAVZMD_OPT_DIRS
  const char* kept;  // then
};

// The PATH_UNSAFE rows have a form that could lead elsewhere or names no file, such as `..`, a
// leading slash, a drive letter or a trailing slash; the NAME_REFUSED rows are empty, too long or
// hold a control byte.
const Offered kOffered[] = {
    {"a/b/f", TAVZMD_REASON_NONE, "a/b/f"},
    {"f", TAVZMD_REASON_NONE, "f"},
    {"../x", TAVZMD_REASON_PATH_UNSAFE, ""},
    {"a/../../x", TAVZMD_REASON_PATH_UNSAFE, ""},
    {"/tmp/x", TAVZMD_REASON_PATH_UNSAFE, ""},
    {"a//x", TAVZMD_REASON_PATH_UNSAFE, ""},
    {"./x", TAVZMD_REASON_PATH_UNSAFE, ""},
    {"a/", TAVZMD_REASON_PATH_UNSAFE, ""},
    {"C:x", TAVZMD_REASON_PATH_UNSAFE, ""},
    {"a\\x", TAVZMD_REASON_PATH_UNSAFE, ""},
    {"a/\x1b[2J", TAVZMD_REASON_NAME_REFUSED, ""},
    {"a/\x7f", TAVZMD_REASON_NAME_REFUSED, ""},
    {"", TAVZMD_REASON_NAME_REFUSED, ""},
    {std::string(256, 'n'), TAVZMD_REASON_NAME_REFUSED, ""},
};

TEST(TreeNames, TakesOnlyCleanRelativePaths) {
  const Options o(TAVZMD_OPT_DIRS);
  for (const Offered& c : kOffered) {
    // For `f` this makes three bytes: `f`, NUL, `6`. The NUL comes from a counted string because
    // appending a literal would stop at it.
    const std::string info = c.name + std::string(1, '\0') + "6";
    char out[kMaxNameLength + 1];
    EXPECT_EQ(TavZmdOfferedName(reinterpret_cast<const unsigned char*>(info.data()),
                                static_cast<int>(info.size()), out),
              c.reason)
        << c.name;
    // `out` starts uninitialised, so a refusal too must write it, as an empty string.
    EXPECT_STREQ(out, c.kept) << c.name;
  }
  // A name is what comes before the first NUL, and it needs one.
  const unsigned char noNul[] = {'a', '/', 'b'};
  char out[kMaxNameLength + 1];
  // `a/b` has an acceptable form, so the missing NUL alone is what gets it refused.
  EXPECT_EQ(TavZmdOfferedName(noNul, 3, out), TAVZMD_REASON_NAME_REFUSED);
}

TEST(TreeNames, WithoutDirsOnlyTheLastComponent) {
  const Options o(0);
  const std::string info = std::string("a/../../x") + '\0';
  char out[kMaxNameLength + 1];
  EXPECT_EQ(TavZmdOfferedName(reinterpret_cast<const unsigned char*>(info.data()),
                              static_cast<int>(info.size()), out),
            TAVZMD_REASON_NONE);
  EXPECT_STREQ(out, "x");
}

class ConfinedTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavzmd-tree-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    base_ = pattern;
    ASSERT_EQ(::mkdir((base_ + "/in").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((base_ + "/outside").c_str(), 0700), 0);
    // The trailing slash lets the tests append a relative name directly; `outside` is a sibling,
    // one `..` away from the root.
    root_ = base_ + "/in/";
    ASSERT_EQ(win::ConfineFiles(root_.c_str()), win::TRUE);
  }
  void TearDown() override {
    win::ConfineFiles(nullptr);
    const std::string command = "rm -rf '" + base_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  bool Outside(const char* name) const {
    return ::access((base_ + "/outside/" + name).c_str(), F_OK) == 0;
  }
  std::string base_;
  std::string root_;
};

TEST_F(ConfinedTree, MakesDirectoriesAndRefusesLinks) {
  EXPECT_EQ(win::MakeParentDirectories((root_ + "a/b/f").c_str()), 0);
  struct stat st {};
  EXPECT_EQ(::stat((root_ + "a/b").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The target is relative to the link's own directory, so it leads to `outside` under base_.
  ASSERT_EQ(::symlink("../outside", (root_ + "link").c_str()), 0);
  EXPECT_EQ(win::MakeParentDirectories((root_ + "link/f").c_str()), ELOOP);
  // A link is refused even as the last component, which is otherwise not made.
  EXPECT_EQ(win::MakeParentDirectories((root_ + "link").c_str()), ELOOP);
  EXPECT_EQ(win::MakeParentDirectories((root_ + "a/../../x").c_str()), EACCES);
}

// The directory is checked and made, then swapped for a link before the
// file is created, renamed into place or removed: each call fails, and
// nothing appears outside.
TEST_F(ConfinedTree, ALinkPutInAfterTheCheckIsNotFollowed) {
  // The path passes while `a` is a real directory, so the failures below come from the file calls.
  // `f` itself is not made, which leaves `a` empty for rmdir.
  ASSERT_EQ(win::MakeParentDirectories((root_ + "a/f").c_str()), 0);
  ASSERT_EQ(::rmdir((root_ + "a").c_str()), 0);
  ASSERT_EQ(::symlink("../outside", (root_ + "a").c_str()), 0);
  win::OFSTRUCT of{};
  EXPECT_EQ(win::OpenFile((root_ + "a/f.part").c_str(), &of, win::OF_CREATE | win::OF_WRITE),
            win::HFILE_ERROR);
  EXPECT_FALSE(Outside("f.part"));
  // A plain file in the root can be created, which also gives the move below a real source, so its
  // failure is down to the target.
  const win::HFILE h = win::OpenFile((root_ + "g").c_str(), &of, win::OF_CREATE | win::OF_WRITE);
  ASSERT_NE(h, win::HFILE_ERROR);
  win::_lclose(h);
  EXPECT_EQ(win::MoveFileExA((root_ + "g").c_str(), (root_ + "a/f").c_str(), 0), win::FALSE);
  EXPECT_FALSE(Outside("f"));
  const int fd = ::open((base_ + "/outside/keep").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // The file exists behind the link, so a followed link would delete it.
  EXPECT_EQ(win::OpenFile((root_ + "a/keep").c_str(), &of, win::OF_DELETE), win::HFILE_ERROR);
  EXPECT_TRUE(Outside("keep"));
  // A link as the file itself is not opened either, not even to read.
  ASSERT_EQ(::symlink("../outside/keep", (root_ + "k").c_str()), 0);
  EXPECT_EQ(win::OpenFile((root_ + "k").c_str(), &of, win::OF_READ), win::HFILE_ERROR);
}

}  // namespace
