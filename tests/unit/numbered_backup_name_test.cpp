// Numbered backup names, for when the plain one is taken: they keep the
// whole name, so that files sharing a stem keep backups apart.
#include <gtest/gtest.h>

#include "session/incoming_file.h"

namespace {

// Backup names are built from a path and a number and compared whole, then a tight buffer shows
// the limit.
struct NumberedCase {
  const char* path;
  int number;
  const char* backup;
};

const NumberedCase kNumbered[] = {
    {"/dl/DATA.TXT", 0, "/dl/DATA.BAK"},           {"/dl/DATA.TXT", 1, "/dl/DATA.TXT.1.BAK"},
    {"/dl/DATA.BAK", 1, "/dl/DATA.BAK.1.BAK"},     {"/dl/README", 12, "/dl/README.12.BAK"},
    {"/dl/ARC.TAR.GZ", 3, "/dl/ARC.TAR.GZ.3.BAK"}, {"/dl/a.bin", 1, "/dl/a.bin.1.BAK"},
    {"/dl/a.txt", 1, "/dl/a.txt.1.BAK"},
};

TEST(NumberedBackupName, KeepsTheWholeNameBeforeTheNumber) {
  for (const NumberedCase& c : kNumbered) {
    char out[256];
    ASSERT_EQ(TavZmdBackupName(c.path, out, sizeof out, c.number), 1) << c.path;
    EXPECT_STREQ(out, c.backup);
  }
}

TEST(NumberedBackupName, RefusesWhatDoesNotFit) {
  char out[14];
  EXPECT_EQ(TavZmdBackupName("/dl/a.b", out, sizeof out, 1), 1);
  EXPECT_STREQ(out, "/dl/a.b.1.BAK");
  EXPECT_EQ(TavZmdBackupName("/dl/a.b", out, sizeof out, 10), 0);
}

}  // namespace
