// Opens what `tavzmd term` talks to (a line, or a command on a pty of
// ours), makes the user's terminal raw, runs the session and puts
// everything back; the exit status is the command's.
#include "term_main.h"

#include <cstdio>
#include <string>

#include "../checks.h"
#include "../help.h"
#include "../texts.h"
#include "pty_command.h"
#include "session.h"
#include "tavzmd/caller.h"
#include "term_options.h"
#include "user_terminal.h"

namespace cli::term {
namespace {

// Main returns this status through Fail for every failure before the session begins: bad options,
// an unusable directory or log, and also a line that does not open or a command that does not
// start.
constexpr int kExitUsage = 2;

int Fail(const std::string& message) {
  std::fprintf(stderr, "tavzmd: %s\n", message.c_str());
  return kExitUsage;
}

// `user` must be the PtyCommand that Main hands to RunSession; the cast relies on that pairing.
void OnWindowSize(void* user) { PassWindowSize(*static_cast<PtyCommand*>(user)); }

// `user` is Main's idleFired, the same flag RunSession gets. It is a local there, so the line has
// to be closed before Main returns.
void OnIdleTimeout(void* user) { *static_cast<bool*>(user) = true; }

}  // namespace

int Main(int argc, char** argv) {
  TermOptions opts;
  std::string error;
  switch (ParseTermOptions(argc, argv, &opts, &error)) {
    case ParseResult::Help:
      std::fputs(TermHelpText(), stdout);
      return 0;
    case ParseResult::Error:
      return Fail(error);
    // ParseTermOptions never returns Version; the case is listed only because the enum has it.
    case ParseResult::Version:
    case ParseResult::Run:
      break;
  }
  if (opts.line == "-") return Fail(T(Text::TermLineIsThisTerminal));
  if (!opts.dir.empty() && !CheckReceiveDir(opts.dir, &error)) return Fail(error);
  UserTerminal tty;
  if (!opts.log.empty() && !tty.OpenLog(opts.log, &error)) return Fail(error);

  TavZmdLineOptions lineOptions{};
  lineOptions.baud = opts.baud;
  lineOptions.rtsCts = opts.flow == Flow::RtsCts ? 1 : 0;
  lineOptions.idleTimeoutSec = kIdleTimeoutSec;
  bool idleFired = false;
  lineOptions.onIdleTimeout = OnIdleTimeout;
  lineOptions.idleUser = &idleFired;
  PtyCommand command;
  TavZmdLine* line = nullptr;
  // Installed before Enter, so a signal that comes once the terminal is raw already finds its
  // handler.
  RestoreOnSignals();
  // The open waits for the caller to connect: say where.
  if (opts.line.rfind("listen:", 0) == 0) {
    // Skips the seven characters of "listen:", so "listen:2000" is shown as "listening on 2000".
    // Printed before Enter, while a plain "\n" still starts a new line properly.
    std::fprintf(stderr, "tavzmd: %s%s\n", T(Text::TermListening), opts.line.c_str() + 7);
  }
  // Must come before StartOnPty, which takes the mode that Enter saved for the command's pty.
  tty.Enter();
  if (opts.command.empty()) {
    line = TavZmdOpenLine(opts.line.c_str(), &lineOptions);
    if (!line) error = TavZmdLastError();
  } else if (StartOnPty(opts.command, tty.Saved(), &command, &error)) {
    line = TavZmdOpenLineFds(command.master, command.master, 1, &lineOptions);
    if (!line) error = TavZmdLastError();
  }
  // Every failed way above ends here with no line and the reason in `error`. The terminal is
  // restored first, so that the message is printed in its normal mode.
  if (!line) {
    tty.Restore();
    return Fail(error);
  }
  const std::string what = opts.command.empty() ? opts.line : opts.command.front();
  tty.Say(T(Text::TermOn) + what + T(Text::TermOnEnd) + KeyName(opts.escape) +
          T(Text::TermKeysHint));
  RunSession(opts, line, tty, &idleFired, OnWindowSize, &command);
  TavZmdCloseLine(line);
  tty.Restore();
  return WaitForExit(command);
}

}  // namespace cli::term
