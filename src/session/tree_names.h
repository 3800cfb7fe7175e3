// Names with directories: what a batch send announces for a path, and the
// check of an offered path before a receive recreates its directories.
#pragma once

// The name a ZMODEM or YMODEM send announces for the local `path`: with
// TAVZMD_OPT_TREE_NAMES and a "/./" in it, what follows its last one, '/'
// between the components; otherwise (or when that part is not a clean
// relative path) its last component. Valid until the next call.
const char* TavZmdAnnouncedName(const char* path);

// The offered name at the start of a file-information block of `length`
// bytes, into `out` (kMaxNameLength + 1 bytes): with TAVZMD_OPT_DIRS the
// whole relative path, checked component by component; otherwise its last
// component (TavZmdReduceName). TAVZMD_REASON_NONE when it can be taken,
// else why not.
int TavZmdOfferedName(const unsigned char* info, int length, char* out);

// With TAVZMD_OPT_DIRS: makes the directories of szWorkPath below the
// receive directory, never through a link; TAVZMD_REASON_NONE, or why the
// file cannot be taken there. Without the option nothing is done.
int TavZmdMakeOfferedDirs();
