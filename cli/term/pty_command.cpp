/*
 * Runs a command on a new pty and reports how it ended. StartOnPty makes the master side and
 * forks; the child makes the slave its controlling terminal and standard streams, then becomes the
 * command. The parent keeps the pid and master in PtyCommand, which PassWindowSize and WaitForExit
 * use afterwards.
 */
#include "pty_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../texts.h"

namespace cli::term {
namespace {

// The shell's exit status for a command that could not be run.
constexpr int kCannotRun = 127;
constexpr int kSignalBase = 128;

[[noreturn]] void RunChild(const std::vector<std::string>& argv, const char* slaveName,
                           const termios* mode, const winsize* size) {
  ::setsid();
  // The new session must exist by now, since only a session leader without a terminal can take
  // this one as its controlling terminal.
  const int slave = ::open(slaveName, O_RDWR);
  if (slave < 0) ::_exit(kCannotRun);
  ::ioctl(slave, TIOCSCTTY, 0);
  if (mode) ::tcsetattr(slave, TCSANOW, mode);
  if (size) ::ioctl(slave, TIOCSWINSZ, size);
  for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
  // A slave that is itself one of 0 to 2 must stay open as a standard stream.
  if (slave > 2) ::close(slave);
  // The terminal's own signal settings are not the command's.
  for (int signo : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGPIPE, SIGCHLD})
    ::signal(signo, SIG_DFL);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  // Standard error is the slave by now, so the message reaches the user through the master.
  std::fprintf(stderr, "tavzmd: %s: %s\r\n", args[0], std::strerror(errno));
  ::_exit(kCannotRun);
}

}  // namespace

bool StartOnPty(const std::vector<std::string>& argv, const termios* mode, PtyCommand* command,
                std::string* error) {
  // Close-on-exec keeps the command from holding the master of its own terminal.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    *error = T(Text::TermPty) + std::string(std::strerror(errno));
    // Closed after the message is built, because close may change errno.
    if (master >= 0) ::close(master);
    return false;
  }
  char slaveName[128];
  if (::ptsname_r(master, slaveName, sizeof slaveName) != 0) {
    *error = T(Text::TermPty) + std::string(std::strerror(errno));
    ::close(master);
    return false;
  }
  winsize size{};
  const bool haveSize = ::ioctl(0, TIOCGWINSZ, &size) == 0;
  const pid_t pid = ::fork();
  if (pid < 0) {
    *error = T(Text::TermCommandNotStarted) + std::string(std::strerror(errno));
    ::close(master);
    return false;
  }
  if (pid == 0) RunChild(argv, slaveName, mode, haveSize ? &size : nullptr);
  command->pid = pid;
  command->master = master;
  return true;
}

void PassWindowSize(const PtyCommand& command) {
  winsize size{};
  if (command.master >= 0 && ::ioctl(0, TIOCGWINSZ, &size) == 0)
    ::ioctl(command.master, TIOCSWINSZ, &size);
}

int WaitForExit(PtyCommand& command) {
  // Without this test a second call would pass -1 to waitpid, which waits for any child.
  if (command.pid < 0) return 0;
  int status = 0;
  while (::waitpid(command.pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  command.pid = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A command ended by SIGTERM, 15, gives 143.
  if (WIFSIGNALED(status)) return kSignalBase + WTERMSIG(status);
  return 0;
}

}  // namespace cli::term
