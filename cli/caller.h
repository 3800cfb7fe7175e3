// The library's caller: the part a terminal program plays. It owns a hidden
// window that is the port's notification window outside the transfer,
// starts one transfer through an entry point, and runs the message loop
// until the library's final notification reaches that window.
#pragma once

#include <string>
#include <vector>

#include "host/port/port.h"
#include "options.h"
#include "tavzmd/tavzmd.h"

namespace cli {

struct TransferReport {
  bool started = false;
  bool idleTimedOut = false;
  double seconds = 0;
  double silentSeconds = 0;  // since the last byte in either direction, at the end
  TavZmdResult result{};
};

// Runs one transfer on `port` (already current, with the Ui that answers
// the file dialogs installed); `dir` is the directory of a ZMODEM receive,
// `sendPaths` the files of a send (several make a ZMODEM batch).
TransferReport RunTransfer(const Options& opts, host::Port& port, const std::string& dir,
                           const std::vector<std::string>& sendPaths);

}  // namespace cli
