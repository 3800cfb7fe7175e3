// Opening the data line named by --line.
#pragma once

#include <string>

#include "options.h"
#include "tavzmd/caller.h"

namespace cli {

// What the line's idle watch tells the caller: the limit, and whether it
// cancelled the transfer.
struct IdleWatch {
  unsigned seconds = 0;
  bool fired = false;
};

// Null with *error ("LINE: reason") when the line cannot be opened. The
// line writes its trace to `trace` (may be null) and cancels after
// --idle-timeout seconds of silence, noting it in *idle.
TavZmdLine* OpenLine(const Options& opts, std::FILE* trace, IdleWatch* idle, std::string* error);

// True when the descriptor and the line's read side are the same terminal,
// so that writing to it would put text into the data stream.
bool SameTerminal(int fd, const TavZmdLine* line);

}  // namespace cli
