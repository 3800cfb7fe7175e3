// What the command line checks before it opens the line: the file to send,
// the file or directory to receive into. Each failure is one line naming
// the path and why, and means exit status 2.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace cli {

// Fills *sendPaths with every FILE of a send as typed, *file with the first
// FILE (empty when there is none) and *dir with the absolute ZMODEM or
// YMODEM receive directory; false with *error set (one line per refused
// FILE).
// With --skip-missing the FILEs that cannot be sent are left out and
// named in *skipped instead, as long as one is left. With -r a FILE that
// is a directory stands for its files (cli/tree_walk.h); what of it is
// passed over by rule (links, special files, empty directories) is named in
// *passed.
bool CheckFiles(const Options& opts, std::vector<std::string>* sendPaths, std::string* file,
                std::string* dir, std::vector<std::string>* skipped,
                std::vector<std::string>* passed, std::string* error);

// A directory to receive into: it exists and may be written.
bool CheckReceiveDir(const std::string& dir, std::string* error);

}  // namespace cli
