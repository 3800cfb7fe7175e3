// The ways out that run no destructor: a second SIGINT or SIGTERM (a
// SIGHUP counts as one). Each puts back what the library changed on the
// lines (the terminal's raw mode on stdin/stdout, a device's settings,
// descriptor flags) before the process goes.
#pragma once

namespace cli {

// SIGHUP cancels as SIGTERM does: the cancel goes on the line while it can
// still be written, the summary to stderr while it can, and the lines'
// saved state is put back on the way out; a second signal exits at once.
void InstallHangupRestore();

// For the second SIGINT or SIGTERM: puts back every line's saved state and
// exits at once.
void ExitOnSecondSignal(int signo);

}  // namespace cli
