/*
 * Switches stdin's terminal between raw and cooked input, with or without newline translation, and
 * writes the session's output to stdout and the log. Enter saves the user's mode once; Apply
 * builds every later mode from that copy, and Restore, the exit hook and the signal handler put it
 * back. When stdin is not a terminal nothing is saved and the mode calls do nothing.
 */
#include "user_terminal.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tavzmd/caller.h"

namespace cli::term {
namespace {

// One saved mode for the process: the signal handlers and atexit read it.
termios saved{};
// Set only after saved is filled, so a signal handler cannot apply a half-read mode.
volatile sig_atomic_t haveSaved = 0;

void RestoreSaved() {
  if (haveSaved) ::tcsetattr(0, TCSADRAIN, &saved);
}

// After the clean-up the default action is reinstated and the signal raised again, so the parent
// sees the process ended by that signal.
void OnSignal(int signo) {
  RestoreSaved();
  TavZmdRestoreLines();
  ::signal(signo, SIG_DFL);
  ::raise(signo);
}

void WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void UserTerminal::Enter() {
  if (!::isatty(0) || ::tcgetattr(0, &saved) != 0) return;
  haveSaved = 1;
  std::atexit(RestoreSaved);
  Apply(false, false);
}

void UserTerminal::Restore() {
  RestoreSaved();
  if (log_) std::fclose(log_);
  log_ = nullptr;
}

void UserTerminal::TextOutput(bool on) {
  text_ = on;
  Apply(text_, cooked_);
}

// Both flags are remembered, so a question asked during a transfer returns to raw input with text
// output still on.
void UserTerminal::Cooked(bool on) {
  cooked_ = on;
  Apply(text_, cooked_);
}

const termios* UserTerminal::Saved() const { return haveSaved ? &saved : nullptr; }

void UserTerminal::Apply(bool text, bool cooked) {
  if (!haveSaved) return;
  termios mode = saved;
  if (!cooked) {
    ::cfmakeraw(&mode);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
  }
  // Must follow cfmakeraw, which clears OPOST; with both flags a bare "\n" is sent as "\r\n".
  if (text) mode.c_oflag |= OPOST | ONLCR;
  ::tcsetattr(0, TCSADRAIN, &mode);
}

void UserTerminal::Show(const void* data, std::size_t size) {
  if (size == 0) return;
  WriteAll(1, data, size);
  {
    const char last = static_cast<const char*>(data)[size - 1];
    atLineStart_ = last == '\n' || last == '\r';
  }
  if (log_) std::fwrite(data, 1, size, log_);
}

void UserTerminal::Say(const std::string& text) {
  Show((atLineStart_ ? "" : std::string("\r\n")) + "tavzmd: " + text + "\r\n");
}

bool UserTerminal::OpenLog(const std::string& path, std::string* error) {
  log_ = std::fopen(path.c_str(), "w");
  if (!log_) *error = path + ": " + std::strerror(errno);
  return log_ != nullptr;
}

void UserTerminal::Log(const std::string& text) {
  if (log_) std::fputs(text.c_str(), log_);
}

void RestoreOnSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int signo : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) ::sigaction(signo, &sa, nullptr);
}

}  // namespace cli::term
