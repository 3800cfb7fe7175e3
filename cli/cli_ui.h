// The command line's answers to what the library would ask a person: the
// file dialogs get FILE, the existing-file question gets --on-exists (or a
// prompt on the terminal), the time-out message is printed and acknowledged.
#pragma once

#include <string>

#include "platform/ui.h"

namespace cli {

class CliUi : public win::Ui {
 public:
  // `file`: the path for the dialogs, as typed (may be empty); `canAsk`: the
  // terminal is usable for questions (it exists and is not the data line).
  CliUi(std::string file, bool canAsk) : file_(std::move(file)), canAsk_(canAsk) {}
  win::Answer Ask(const win::Question& q) override;

 private:
  std::string file_;
  bool canAsk_;
  win::ConsoleUi console_;
};

// True when /dev/tty can be opened and is not the terminal `lineFd` is on.
bool TerminalUsableForQuestions(int lineFd);

}  // namespace cli
