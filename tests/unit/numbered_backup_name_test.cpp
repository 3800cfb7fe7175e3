// Numbered backup names, for when the plain one is taken.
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
    {"/dl/DATA.TXT", 0, "/dl/DATA.BAK"},    {"/dl/DATA.TXT", 1, "/dl/DATA.1.BAK"},
    {"/dl/DATA.BAK", 1, "/dl/DATA.1.BAK"},  {"/dl/README", 12, "/dl/README.12.BAK"},
    {"/dl/ARC.TAR.GZ", 3, "/dl/ARC.3.BAK"},
};

TEST(NumberedBackupName, PutsTheNumberBeforeTheSuffix) {
  for (const NumberedCase& c : kNumbered) {
    char out[256];
    ASSERT_EQ(TavZmdBackupName(c.path, out, sizeof out, c.number), 1) << c.path;
    EXPECT_STREQ(out, c.backup);
  }
}

TEST(NumberedBackupName, RefusesWhatDoesNotFit) {
  // "/dl/a.1.BAK" is 11 characters and fills the 12 bytes with its terminator; number 10 needs one
  // byte more and is refused.
  char out[12];
  EXPECT_EQ(TavZmdBackupName("/dl/a.b", out, sizeof out, 1), 1);
  EXPECT_STREQ(out, "/dl/a.1.BAK");
  EXPECT_EQ(TavZmdBackupName("/dl/a.b", out, sizeof out, 10), 0);
}

}  // namespace
