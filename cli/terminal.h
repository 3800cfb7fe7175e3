// The ways out that run no destructor: a second SIGINT or SIGTERM, and
// SIGHUP. Each puts back what the library changed on the lines (the
// terminal's raw mode on stdin/stdout, a device's settings, descriptor
// flags) before the process goes.
#pragma once

namespace cli {

// SIGHUP puts back every line's saved state and ends the process the way
// the signal would.
void InstallHangupRestore();

// For the second SIGINT or SIGTERM: puts back every line's saved state and
// exits at once.
void ExitOnSecondSignal(int signo);

}  // namespace cli
