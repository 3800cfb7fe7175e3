// The user's cancel from the command line: SIGINT and SIGTERM.
//
// The handler may do almost nothing safely, so the first signal only writes
// a byte to a self-pipe; the loop's watcher on the other end then asks the
// open displays to cancel (or, with none open yet, the next one to open),
// on the loop's thread. A second signal calls the
// caller's `onSecond` right in the handler, so that it works even while the
// loop is blocked (it must be async-signal-safe: restore the terminal, _exit).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "host/progress/progress.h"
#include "host/progress/progress_internal.h"
#include "platform/loop.h"

namespace host {
namespace {

int pipeFds[2] = {-1, -1};
int watcher = 0;
volatile std::sig_atomic_t signalsSeen = 0;
void (*secondHandler)(int) = nullptr;

void OnSignal(int signo) {
  if (signalsSeen != 0) {
    if (secondHandler) secondHandler(signo);
    return;
  }
  signalsSeen = 1;
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(signo);
  (void)!write(pipeFds[1], &b, 1);
  errno = saved;
}

void OnPipe(short) {
  unsigned char buffer[16];  // any size: the bytes only say that signals came
  while (read(pipeFds[0], buffer, sizeof buffer) > 0) {
  }
  CancelNextDisplay();
}

}  // namespace

int CancelSignalFd() { return pipeFds[0]; }

void InstallCancelSignals(void (*onSecond)(int signo)) {
  secondHandler = onSecond;
  if (pipeFds[0] < 0 && pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  win::Loop& loop = win::Loop::Get();
  if (watcher) loop.RemoveWatcher(watcher);
  watcher = loop.AddWatcher(pipeFds[0], POLLIN, OnPipe);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace host
