// Raw mode for a data line on the controlling terminal (tavzmd run on a
// remote host under a terminal emulator), and its restoration on every way
// out: normal end, error, a second SIGINT or SIGTERM, and SIGHUP.
#pragma once

namespace cli {

// Saves the mode of stdin and stdout where they are terminals and makes
// them raw; restores them when destroyed.
class RawTerminal {
 public:
  RawTerminal();
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
};

// Puts back the saved modes; async-signal-safe, harmless when none is saved.
void RestoreTerminal();

// SIGHUP restores the terminal and ends the process the way the signal would.
void InstallHangupRestore();

// For the second SIGINT or SIGTERM: restores the terminal and exits at once.
void ExitOnSecondSignal(int signo);

}  // namespace cli
