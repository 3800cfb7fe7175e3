// The user's terminal (stdin and stdout) under `tavzmd term`: raw while the
// session runs, so every key reaches the line as typed and every byte of
// the line reaches the screen as sent; put back on every way out, signals
// included. What is shown can be kept in a log.
#pragma once

#include <termios.h>

#include <cstdio>
#include <string>

namespace cli::term {

class UserTerminal {
 public:
  // Saves the mode of stdin (when it is a terminal) and makes it raw.
  void Enter();
  // Puts the saved mode back (also done by the signal handlers and at exit).
  void Restore();
  // During a transfer: the progress display and messages are text lines,
  // so output turns "\n" into "\r\n" again.
  void TextOutput(bool on);
  // While a question is asked on the terminal: lines with echo and editing.
  void Cooked(bool on);
  // The mode saved at Enter (for the command's pty); null when stdin is no terminal.
  const termios* Saved() const;

  // Writes to the screen and to the log.
  void Show(const void* data, std::size_t size);
  void Show(const std::string& text) { Show(text.data(), text.size()); }
  // "tavzmd: TEXT" on a line of its own, in the raw terminal's line endings.
  void Say(const std::string& text);
  bool OpenLog(const std::string& path, std::string* error);
  // The log gets what the session showed, and what the screen does not
  // keep of a transfer: its summary.
  void Log(const std::string& text);
  // The cursor is at the start of a line (nothing shown since the last newline).
  bool AtLineStart() const { return atLineStart_; }

 private:
  void Apply(bool text, bool cooked);
  bool text_ = false;
  bool cooked_ = false;
  bool atLineStart_ = true;
  std::FILE* log_ = nullptr;
};

// SIGTERM, SIGHUP, SIGQUIT and SIGINT put the user's terminal and the lines
// back and end the process as the signal would.
void RestoreOnSignals();

}  // namespace cli::term
