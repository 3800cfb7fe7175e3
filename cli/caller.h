// The library's caller: the part a terminal program plays. It makes its own
// hidden window on the line, starts one transfer through an entry point,
// and runs the library's loop step by step in a poll loop of its own until
// the transfer has ended.
#pragma once

#include <string>
#include <vector>

#include "line.h"
#include "options.h"
#include "tavzmd/caller.h"

namespace cli {

struct TransferReport {
  bool started = false;
  // Why a transfer that did not start could not, where a file or the
  // system's resources say it (exit 2); empty otherwise.
  std::string notStarted;
  bool idleTimedOut = false;
  double seconds = 0;
  double silentSeconds = 0;  // since the peer's last byte, at the end
  TavZmdResult result{};
};

// Runs one transfer on `line` (the questions' answers installed) and then
// closes the line; `dir` is the directory of a ZMODEM receive, `sendPaths`
// the files of a send (several make a ZMODEM batch).
TransferReport RunTransfer(const Options& opts, TavZmdLine* line, const IdleWatch& idle,
                           const std::string& dir, const std::vector<std::string>& sendPaths);

}  // namespace cli
