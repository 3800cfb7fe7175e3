// The command line's answers to what the library would ask a person: the
// file dialogs get FILE, the existing-file question gets a prompt on the
// terminal (or is skipped without one), a message is printed.
#pragma once

#include <string>
#include <vector>

#include "tavzmd/caller.h"

namespace cli {

struct Answers {
  // The path for the dialogs, as typed (may be empty).
  std::string file;
  // The terminal is usable for questions (it exists and is not the data line).
  bool canAsk = false;
  // Existing files passed over because there was nobody to ask: not the
  // user's choice, so the run did not bring every file.
  std::vector<std::string> notAsked;
};

// The library's ask callback; `user` is an Answers.
int Answer(void* user, const TavZmdQuestion* question, char* path, unsigned pathSize);

// True when /dev/tty can be opened and is not the terminal `lineFd` is on.
bool TerminalUsableForQuestions(int lineFd);

}  // namespace cli
