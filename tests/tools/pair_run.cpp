// pair_run: joins two shell commands' stdin/stdout through a socketpair (or,
// with --pty, puts the first on the terminal side of a raw pty pair and the
// second on its master side), waits for both and reports both exit codes.
//
//   pair_run [--pty] [--timeout SECONDS] 'COMMAND A' 'COMMAND B'
//
// Unlike socat it never stops the survivor when one side ends: each command
// runs to its own end. After the time limit both are killed. Prints
// "pair_run: A=<code> B=<code>" on stderr (124 for a side killed at the time
// limit, 128+N for a signal) and exits 0 only when both exited 0.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Long enough for a megabyte at checksum XMODEM through any peer here, short
// enough that a hung peer fails the test instead of the test run.
constexpr int kDefaultTimeoutSec = 120;
constexpr int kTimedOut = 124;

pid_t Spawn(const char* command, int fd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  dup2(fd, 0);
  dup2(fd, 1);
  if (fd > 2) close(fd);
  execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
  _exit(127);
}

int Code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  bool pty = false;
  int timeoutSec = kDefaultTimeoutSec;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; ++arg) {
    if (std::strcmp(argv[arg], "--pty") == 0) {
      pty = true;
    } else if (std::strcmp(argv[arg], "--timeout") == 0 && arg + 1 < argc) {
      timeoutSec = std::atoi(argv[++arg]);
    } else {
      break;
    }
  }
  if (argc - arg != 2) {
    std::fprintf(stderr, "usage: pair_run [--pty] [--timeout SECONDS] 'COMMAND A' 'COMMAND B'\n");
    return 2;
  }

  int a = -1, b = -1;
  if (pty) {
    // The first command gets the terminal side; raw, so the line discipline
    // neither echoes nor translates anything before the command sets its own mode.
    if (openpty(&b, &a, nullptr, nullptr, nullptr) != 0) {
      std::perror("pair_run: openpty");
      return 2;
    }
    termios mode{};
    tcgetattr(a, &mode);
    cfmakeraw(&mode);
    tcsetattr(a, TCSANOW, &mode);
  } else {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
      std::perror("pair_run: socketpair");
      return 2;
    }
    a = fds[0];
    b = fds[1];
  }
  fcntl(a, F_SETFD, FD_CLOEXEC);
  fcntl(b, F_SETFD, FD_CLOEXEC);

  pid_t pids[2] = {Spawn(argv[arg], a), Spawn(argv[arg + 1], b)};
  close(a);
  close(b);

  int codes[2] = {-1, -1};
  int running = 2;
  const double deadline = Now() + timeoutSec;
  while (running > 0) {
    int status = 0;
    const pid_t done = waitpid(-1, &status, WNOHANG);
    if (done > 0) {
      for (int i = 0; i < 2; ++i) {
        if (pids[i] == done) {
          codes[i] = Code(status);
          --running;
        }
      }
      continue;
    }
    if (Now() > deadline) {
      for (int i = 0; i < 2; ++i) {
        if (codes[i] >= 0) continue;
        kill(pids[i], SIGKILL);
        waitpid(pids[i], &status, 0);
        codes[i] = kTimedOut;
        --running;
      }
      break;
    }
    poll(nullptr, 0, 5);  // a light wait between looks: the children do the work
  }
  std::fprintf(stderr, "pair_run: A=%d B=%d\n", codes[0], codes[1]);
  return codes[0] == 0 && codes[1] == 0 ? 0 : 1;
}
