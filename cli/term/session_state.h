// What the parts of the terminal session share: the session's state, the
// start of a transfer, and the keys typed while none runs.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "../cli_ui.h"
#include "../peer_wait.h"
#include "tavzmd/caller.h"
#include "term_options.h"
#include "user_terminal.h"

namespace cli::term {

using Clock = std::chrono::steady_clock;

// What the session is doing; one at a time. Between them it is a terminal:
// the line's text to the screen, the keys to the line.
enum class Mode {
  Terminal,
  Transfer,      // an entry point runs; the loop steps it
  CheckPending,  // a header's check started nothing: its bytes wait for the verdict
  Settling,      // an unfinished transfer: what the line sends until it is quiet
};

struct Session {
  Session(const TermOptions& o, TavZmdLine* l, UserTerminal& t, bool* idle)
      : opts(o), line(l), tty(t), idleFired(idle) {}
  const TermOptions& opts;
  TavZmdLine* line;
  UserTerminal& tty;
  bool* idleFired;
  TavZmdWindow window = nullptr;
  bool autoStart = true;
  Mode mode = Mode::Terminal;
  bool quit = false;
  bool escapePending = false;
  // The dummy message has come: wParam, or -1.
  long dummy = -1;
  // What the last failed check took (Mode::CheckPending), to be shown
  // unless the dummy message says it was a remote rz's header.
  std::string checkTook;
  Clock::time_point holdSince{};
  bool holding = false;
  // An auto-started receive in its grace: the rest of the header that
  // started it (not shown if it was text) and the keys typed meanwhile.
  bool awaiting = false;
  Clock::time_point awaitSince{};
  std::size_t headerRest = 0;
  std::string typedMeanwhile;
  // An empty answer to a remote rz: its ZFIN is awaited. A watch over the
  // terminal, not a mode: a transfer the line starts meanwhile leaves it.
  bool endingEmpty = false;
  Clock::time_point endingSince{};
  PeerWait peer;  // an escape key's transfer: what it waits for
  Answers answers;
  Clock::time_point transferBegan{};
  // Mode::Settling: what the line sent since, until it is quiet.
  Clock::time_point settleSince{};
  std::string settleTail;
};

// Before an entry point: the transfer's options, and its bar on the screen.
void PrepareTransfer(Session& s);
// After an entry point: the screen shows the transfer's text lines from a
// line of their own, or (not started) the bar goes again, with a message
// unless `quietly`.
void Started(Session& s, bool started, bool quietly = false);
// Asks for the files to send until every one named can be read (`one`: a
// single file); nothing for an empty answer or a given-up prompt.
std::vector<std::string> AskFiles(Session& s, const std::string& prompt, bool one);
// The C strings of a path list, for the batch entry points.
std::vector<const char*> Texts(const std::vector<std::string>& words);
// A ZMODEM send of `files`, a batch where there are several.
void StartZmodemSend(Session& s, const std::vector<std::string>& files);

// Keys typed while no transfer runs: to the line, or after the escape key
// a command.
void TypedKeys(Session& s, const unsigned char* keys, std::size_t count);

}  // namespace cli::term
