// The files of a directory tree for `send -r`: every regular file below
// DIR, in a stable order, each as a path that marks with "/./" where the
// part to announce (DIR's own name and below) begins.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct TreeFiles {
  std::vector<std::string> paths;       // "PARENT/./DIR/sub/f", sorted by what follows "/./"
  std::vector<std::string> notices;     // what was passed over and why (links, special files,
                                        // empty directories), one line each
  std::vector<std::string> unreadable;  // "PATH: reason" for what could not be read
};

// Walks `dir` (a directory) without following symbolic links and adds to *out.
void WalkTree(const std::string& dir, TreeFiles* out);

}  // namespace cli
