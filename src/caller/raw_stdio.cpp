// Raw mode for a data line on the process's own terminal (a program run on
// a remote host under a terminal emulator). The saved modes live in the
// line-state table, beside the stdio link's descriptor flags, so that one
// async-signal-safe call puts all of them back on the ways out that run no
// destructor.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "caller/caller_internal.h"
#include "platform/saved_line_state.h"

namespace caller {
namespace {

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

int MakeRaw(int fd) {
  if (IsPtyMaster(fd)) return -1;
  termios mode{};
  const int entry = win::SaveLineMode(fd, &mode);
  if (entry < 0) return -1;
  ::cfmakeraw(&mode);
  // A read returns what has arrived; the port polls, it never blocks.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &mode);
  return entry;
}

}  // namespace

void MakeStdioRaw(int entries[2]) {
  if (::isatty(0)) entries[0] = MakeRaw(0);
  if (::isatty(1) && !(::isatty(0) && SameDevice(0, 1))) entries[1] = MakeRaw(1);
}

void RestoreStdio(int entries[2]) {
  for (int i = 1; i >= 0; --i) {
    win::RestoreLineState(entries[i]);
    entries[i] = -1;
  }
}

}  // namespace caller
