// The saved terminal modes live in plain statics so that a signal handler
// can restore them: tcsetattr is async-signal-safe, and nothing here
// allocates.
#include "terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace cli {
namespace {

struct Saved {
  int fd = -1;
  termios mode{};
};
// stdin and stdout, each when it is a terminal of its own.
Saved saved[2];
volatile sig_atomic_t savedCount = 0;

bool SameDevice(int a, int b) {
  struct stat sa {
  }, sb{};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

// The master side of a pty is a terminal program's end of the line: the
// mode belongs to the program on the other side, which sets its own. Ours
// restored at exit would put that program back into line mode while it
// still waits for our last byte.
bool IsPtyMaster(int fd) {
  unsigned int number = 0;
  return ::ioctl(fd, TIOCGPTN, &number) == 0;
}

void MakeRaw(int fd) {
  if (IsPtyMaster(fd)) return;
  termios mode{};
  if (::tcgetattr(fd, &mode) != 0) return;
  saved[savedCount].fd = fd;
  saved[savedCount].mode = mode;
  savedCount = savedCount + 1;
  ::cfmakeraw(&mode);
  // A read returns what has arrived; the port polls, it never blocks.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &mode);
}

void OnHangup(int signo) {
  RestoreTerminal();
  ::signal(signo, SIG_DFL);
  ::raise(signo);
}

}  // namespace

RawTerminal::RawTerminal() {
  if (::isatty(0)) MakeRaw(0);
  if (::isatty(1) && !(::isatty(0) && SameDevice(0, 1))) MakeRaw(1);
}

RawTerminal::~RawTerminal() { RestoreTerminal(); }

void RestoreTerminal() {
  for (int i = 0; i < savedCount; ++i) ::tcsetattr(saved[i].fd, TCSANOW, &saved[i].mode);
  savedCount = 0;
}

void InstallHangupRestore() {
  struct sigaction sa {};
  sa.sa_handler = OnHangup;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGHUP, &sa, nullptr);
}

void ExitOnSecondSignal(int signo) {
  RestoreTerminal();
  static const char kText[] = "\r\ntavzmd: interrupted\r\n";
  if (::write(2, kText, sizeof kText - 1) < 0) {
    // Nothing more can be done about a failed message on the way out.
  }
  ::_exit(128 + signo);
}

}  // namespace cli
