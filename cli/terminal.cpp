// Both run inside a signal handler: TavZmdRestoreLines, signal, raise,
// write, strlen and _exit are async-signal-safe, and the text table's
// look-up only reads.
#include "terminal.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "tavzmd/caller.h"
#include "texts.h"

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
  const char* text = T(Text::Interrupted);
  const char kBefore[] = "\r\ntavzmd: ";
  const char kAfter[] = "\r\n";
  if (::write(2, kBefore, sizeof kBefore - 1) < 0 || ::write(2, text, std::strlen(text)) < 0 ||
      ::write(2, kAfter, sizeof kAfter - 1) < 0) {
    // Nothing more can be done about a failed message on the way out.
  }
  ::_exit(128 + signo);
}

}  // namespace cli
