// Everything a person would answer: message boxes, the open and save dialogs,
// dialog boxes. The modal calls of win.h ask the installed Ui and run a
// nested message loop until its answer is due.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/win.h"

namespace win {

enum class QuestionKind { MessageBox, OpenFile, SaveFile, Dialog };

struct Question {
  QuestionKind kind = QuestionKind::MessageBox;
  HWND owner = nullptr;
  // Message box: caption, text and MB_ flags. Dialog: its title.
  std::string caption;
  std::string text;
  UINT flags = 0;  // MB_ flags, or OFN_ flags for the file dialogs
  // File dialogs.
  std::vector<std::pair<std::string, std::string>> filters;  // description, pattern
  DWORD filterIndex = 0;
  std::string initialDir;
  std::string initialName;  // what the name buffer held at the call
  std::string title;
  std::size_t maxPath = 0;
  DWORD structSize = 0;  // lStructSize of the file dialog's record
  // Dialog boxes: the static texts in order and the buttons (id, text).
  std::vector<std::string> texts;
  std::vector<std::pair<int, std::string>> buttons;
};

struct Answer {
  int result = 0;                      // button id, message box answer, or 1/0 for a file dialog
  std::string path;                    // the chosen file of a file dialog
  std::chrono::milliseconds after{0};  // time that passes before the answer
};

class Ui {
 public:
  virtual ~Ui() = default;
  virtual Answer Ask(const Question& q) = 0;
};

void SetUi(Ui* ui);  // null restores the default, which answers every question with 0
Ui& CurrentUi();

// Tests: answers from a script in order and records every question asked.
// With the script used up it answers with `fallback`.
class ScriptedUi : public Ui {
 public:
  Answer Ask(const Question& q) override;
  void Push(Answer a) { script_.push_back(std::move(a)); }
  void Push(int result, std::chrono::milliseconds after = {}) {
    script_.push_back({result, {}, after});
  }
  void PushPath(std::string path, std::chrono::milliseconds after = {}) {
    script_.push_back({1, std::move(path), after});
  }
  const std::vector<Question>& Asked() const { return asked_; }
  void Clear() {
    script_.clear();
    asked_.clear();
  }
  Answer fallback{};

 private:
  std::deque<Answer> script_;
  std::vector<Question> asked_;
};

// Asks on /dev/tty (never on the data line); answers 0 when there is none.
class ConsoleUi : public Ui {
 public:
  Answer Ask(const Question& q) override;
};

}  // namespace win
