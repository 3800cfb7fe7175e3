// Reduction of received file names and the backup names of kept files.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "session/incoming_file.h"

namespace {

struct NameCase {
  const char* label;
  // A std::string because its size is passed as the length; a C string would end at the first NUL.
  std::string info;  // the subpacket's bytes, NULs included
  int result;
  // Null stands for 255 'n' characters, the longest name accepted; a refused case expects an empty
  // string.
  const char* reduced;
};

// The NUL is built as a one-character string because appending the literal "\0" would add nothing.
std::string WithNul(const std::string& name) { return name + std::string(1, '\0') + "12 0 0"; }

// Only the last component counts and the path is not resolved: "a/../../x" gives "x", while "a/.."
// ends in ".." and is refused. A name of 255 bytes passes, one of 256 does not.
const NameCase kNameCases[] = {
    {"plain", WithNul("DATA.TXT"), 1, "DATA.TXT"},
    {"unix path", WithNul("/tmp/x"), 1, "x"},
    {"parent", WithNul("../x"), 1, "x"},
    {"deep parent", WithNul("a/../../x"), 1, "x"},
    {"drive", WithNul("C:\\x"), 1, "x"},
    {"backslashes", WithNul("D:\\X\\Y.DAT"), 1, "Y.DAT"},
    {"mixed", WithNul("a\\b/c"), 1, "c"},
    {"dot file", WithNul(".profile"), 1, ".profile"},
    {"three dots", WithNul("..."), 1, "..."},
    {"high bytes", WithNul("\xe5\x90\x8d.txt"), 1, "\xe5\x90\x8d.txt"},
    {"longest", WithNul(std::string(255, 'n')), 1, nullptr},
    {"empty", WithNul(""), 0, ""},
    {"dir only", WithNul("dir/"), 0, ""},
    {"dot", WithNul("."), 0, ""},
    {"dot dot", WithNul(".."), 0, ""},
    {"ends in dot dot", WithNul("a/.."), 0, ""},
    {"too long", WithNul(std::string(256, 'n')), 0, ""},
    {"newline", WithNul("evil\nname"), 0, ""},
    {"escape", WithNul("a\x1b[2J"), 0, ""},
    {"delete", WithNul("a\x7f"), 0, ""},
    {"no nul", "DATA.TXT", 0, ""},
    {"nothing", "", 0, ""},
};

class ReduceName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ReduceName, KeepsTheLastComponentOrRefuses) {
  const NameCase& c = GetParam();
  char out[kMaxNameLength + 1];
  // A non-empty start value makes the refused cases prove that the output was cleared, not merely
  // left alone.
  out[0] = 'x';
  const auto* info = reinterpret_cast<const unsigned char*>(c.info.data());
  EXPECT_EQ(TavZmdReduceName(info, static_cast<int>(c.info.size()), out), c.result);
  const std::string expected = c.reduced ? c.reduced : std::string(255, 'n');
  EXPECT_EQ(std::string(out), expected);
}

// GoogleTest takes only letters, digits and underscores in these names, so a label with other
// punctuation would need more replacing than this. Labels must also stay distinct.
INSTANTIATE_TEST_SUITE_P(Cases, ReduceName, ::testing::ValuesIn(kNameCases), [](const auto& info) {
  std::string n = info.param.label;
  for (char& ch : n) {
    if (ch == ' ') ch = '_';
  }
  return n;
});

TEST(ReduceNameBounds, NeverLooksPastTheSubpacket) {
  // The NUL lies just past the stated length: the name has none of its own.
  const unsigned char info[] = {'a', 'b', 0};
  char out[kMaxNameLength + 1];
  EXPECT_EQ(TavZmdReduceName(info, 2, out), 0);
  EXPECT_EQ(TavZmdReduceName(info, 3, out), 1);
  EXPECT_STREQ(out, "ab");
}

struct BackupCase {
  const char* path;
  const char* backup;
};

// Leading dots don't count as the cut: "..x.y" is cut after the x, and ".profile" has no later
// dot, so the suffix is appended. The dot in the directory "/d.d/" is ignored too.
const BackupCase kBackupCases[] = {
    {"/dl/ARC.TAR.GZ", "/dl/ARC.BAK"}, {"/dl/DATA.TXT", "/dl/DATA.BAK"},
    {"/dl/README", "/dl/README.BAK"},  {"/dl/.profile", "/dl/.profile.BAK"},
    {"/dl/..x.y", "/dl/..x.BAK"},      {"/d.d/name", "/d.d/name.BAK"},
    {"plain.c", "plain.BAK"},
};

class BackupName : public ::testing::TestWithParam<BackupCase> {};

TEST_P(BackupName, CutsAtTheFirstDotAfterAnotherCharacter) {
  char out[256];
  ASSERT_EQ(TavZmdBackupName(GetParam().path, out, sizeof out), 1);
  EXPECT_STREQ(out, GetParam().backup);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupName, ::testing::ValuesIn(kBackupCases),
                         [](const auto& info) {
                           std::string n = info.param.path;
                           for (char& ch : n) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

TEST(BackupNameBounds, RefusesWhatDoesNotFit) {
  // The path is 254 characters and would fit by itself, but ".BAK" makes it 258 plus the NUL, over
  // the 256 available.
  const std::string path = "/dl/" + std::string(250, 'n');
  char out[256];
  EXPECT_EQ(TavZmdBackupName(path.c_str(), out, sizeof out), 0);
  // "/dl/a.BAK" is nine characters plus the NUL, exactly ten; one more letter in the name below
  // needs eleven and is refused.
  EXPECT_EQ(TavZmdBackupName("/dl/a.b", out, 10), 1);
  EXPECT_STREQ(out, "/dl/a.BAK");
  EXPECT_EQ(TavZmdBackupName("/dl/ab.c", out, 10), 0);
}

}  // namespace
