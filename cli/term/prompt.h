// A line typed on the raw user's terminal with the usual editing: Backspace,
// Ctrl-U (the whole line), Ctrl-W (a word), Tab (completes a path), Enter;
// Ctrl-C gives up.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "user_terminal.h"

namespace cli::term {

// Nothing when the user gave up or the terminal closed.
std::optional<std::string> AskLine(UserTerminal& tty, const std::string& prompt);

// The words of an answer: separated by blanks, "\ " a blank inside one.
std::vector<std::string> SplitWords(const std::string& text);

}  // namespace cli::term
