// Both run inside a signal handler: TavZmdRestoreLines, raise, write and
// _exit are async-signal-safe.
#include "terminal.h"

#include <signal.h>
#include <unistd.h>

#include "tavzmd/caller.h"

namespace cli {
namespace {

// The cancel signals' handler takes it from here (the first cancels, a
// second exits).
void OnHangup(int) { ::raise(SIGTERM); }

}  // namespace

void InstallHangupRestore() {
  struct sigaction sa {};
  sa.sa_handler = OnHangup;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGHUP, &sa, nullptr);
}

void ExitOnSecondSignal(int signo) {
  TavZmdRestoreLines();
  static const char kText[] = "\r\ntavzmd: interrupted\r\n";
  if (::write(2, kText, sizeof kText - 1) < 0) {
    // Nothing more can be done about a failed message on the way out.
  }
  ::_exit(128 + signo);
}

}  // namespace cli
