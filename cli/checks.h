// What the command line checks before it opens the line: the file to send,
// the file or directory to receive into. Each failure is one line naming
// the path and why, and means exit status 2.
#pragma once

#include <string>

#include "options.h"

namespace cli {

// Fills *absolute with the FILE as an absolute path (empty when there is
// none) and *dir with the ZMODEM receive directory; false with *error set.
bool CheckFiles(const Options& opts, std::string* absolute, std::string* dir, std::string* error);

}  // namespace cli
