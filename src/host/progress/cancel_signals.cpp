// The user's cancel from the command line (SIGINT and SIGTERM) and from any
// thread of a caller's (a button, a watchdog).
//
// The handler may do almost nothing safely, so the first signal only writes
// a byte to a self-pipe; the loop's watcher on the other end then asks the
// open displays to cancel (or, with none open yet, the next one to open),
// on the loop's thread. Another thread's cancel writes a 0 byte to the same
// pipe, which cancels the open displays only. A second signal calls the
// caller's `onSecond` right in the handler, so that it works even while the
// loop is blocked (it must be async-signal-safe: restore the terminal, _exit).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "host/progress/progress.h"
#include "host/progress/progress_internal.h"
#include "platform/loop.h"

namespace host {
namespace {

int pipeFds[2] = {-1, -1};
// The pipe's write end for other threads and handlers, set once it is watched.
std::atomic<int> writeEnd{-1};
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
  (void)!write(writeEnd.load(), &b, 1);
  errno = saved;
}

void OnPipe(short) {
  unsigned char buffer[16];
  bool signalled = false;
  ssize_t n = 0;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < n; ++i) signalled = signalled || buffer[i] != 0;
  }
  if (signalled) {
    CancelNextDisplay();
  } else {
    CancelOpenDisplays();
  }
}

}  // namespace

bool PrepareCancel() {
  if (watcher) return true;
  if (pipeFds[0] < 0 && pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  watcher = win::Loop::Get().AddWatcher(pipeFds[0], POLLIN, OnPipe);
  writeEnd.store(pipeFds[1]);
  return true;
}

void RequestCancelFromAnyThread() {
  const int fd = writeEnd.load();
  if (fd < 0) return;  // no pipe yet: no transfer has been started to cancel
  const int saved = errno;
  const unsigned char b = 0;
  (void)!write(fd, &b, 1);
  errno = saved;
}

int CancelSignalFd() { return pipeFds[0]; }

void InstallCancelSignals(void (*onSecond)(int signo)) {
  secondHandler = onSecond;
  if (watcher) win::Loop::Get().RemoveWatcher(watcher);
  watcher = 0;
  if (!PrepareCancel()) return;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace host
