// A command on a pty of ours: `tavzmd term -- ssh host` talks to the
// command's terminal through the pty's master side, which becomes the line.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

namespace cli::term {

struct PtyCommand {
  pid_t pid = -1;
  int master = -1;
};

// Starts `argv` as a session leader on a new pty whose mode is `mode` (the
// user's terminal as it was, or the pty's default when null) and whose size
// is that of stdin's terminal. False with *error when the pty cannot be made;
// a command that cannot be run says so on the pty and ends with status 127.
bool StartOnPty(const std::vector<std::string>& argv, const termios* mode, PtyCommand* command,
                std::string* error);

// Gives the pty the size stdin's terminal has now (after a SIGWINCH).
void PassWindowSize(const PtyCommand& command);

// Waits for the command's end: its exit status, or 128 + the signal that
// ended it.
int WaitForExit(PtyCommand& command);

}  // namespace cli::term
