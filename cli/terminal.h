// Raw mode for a data line on the controlling terminal (tavzmd run on a
// remote host under a terminal emulator), and its restoration on every way
// out: normal end, error, a second SIGINT or SIGTERM, and SIGHUP.
#pragma once

namespace cli {

// Saves the mode of stdin and stdout where they are terminals (in the
// line-state table) and makes them raw; restores them when destroyed.
class RawTerminal {
 public:
  RawTerminal();
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
};

// SIGHUP puts back every saved line state (modes and descriptor flags) and
// ends the process the way the signal would.
void InstallHangupRestore();

// For the second SIGINT or SIGTERM: puts back every saved line state and
// exits at once.
void ExitOnSecondSignal(int signo);

}  // namespace cli
