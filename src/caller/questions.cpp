// The library's questions to a person, handed to the caller's callback: the
// installed Ui turns each into a TavZmdQuestion and the callback's return
// into the answer. The question being asked stays at hand meanwhile, so
// that TavZmdAskOnTerminal can put it, texts and buttons and all, on the
// terminal.
#include <cstring>
#include <string>

#include "caller/caller_internal.h"
#include "host/progress/text_width.h"
#include "platform/own_texts.h"
#include "platform/ui.h"
#include "session/tavzmd_data.h"

namespace {

// Room for any path the system takes.
constexpr unsigned kPathRoom = 4096;

class CallerUi final : public win::Ui {
 public:
  win::Answer Ask(const win::Question& q) override;
  TavZmdAskFn ask = nullptr;
  void* user = nullptr;
  std::string fixedPath;
  const win::Question* asking = nullptr;  // the question the callback is answering
};
CallerUi callerUi;

bool IsFileDialog(const win::Question& q) {
  return q.kind == win::QuestionKind::OpenFile || q.kind == win::QuestionKind::SaveFile;
}

void Install() {
  const bool needed = callerUi.ask != nullptr || !callerUi.fixedPath.empty();
  win::SetUi(needed ? &callerUi : nullptr);
}

win::Answer CallerUi::Ask(const win::Question& q) {
  win::Answer a;
  if (IsFileDialog(q) && !fixedPath.empty()) {
    a.result = 1;
    a.path = fixedPath;
    return a;
  }
  if (!ask) return a;
  TavZmdQuestion question{};
  switch (q.kind) {
    case win::QuestionKind::OpenFile:
    case win::QuestionKind::SaveFile:
      question.kind =
          q.kind == win::QuestionKind::OpenFile ? TAVZMD_ASK_FILE_TO_SEND : TAVZMD_ASK_FILE_TO_SAVE;
      question.file = q.initialName.c_str();
      question.dir = q.initialDir.c_str();
      question.caption = q.title.c_str();
      break;
    case win::QuestionKind::Dialog:
      // The one dialog the library shows; it does not name the file, the
      // session record does.
      question.kind = TAVZMD_ASK_EXISTING;
      question.file = TavZmdData.szFilePath;
      question.caption = q.caption.c_str();
      break;
    case win::QuestionKind::MessageBox:
      question.kind = TAVZMD_ASK_MESSAGE;
      question.caption = q.caption.c_str();
      question.text = q.text.c_str();
      break;
  }
  char path[kPathRoom] = "";
  const win::Question* outer = asking;
  asking = &q;
  a.result = ask(user, &question, path, sizeof path);
  asking = outer;
  if (IsFileDialog(q)) {
    if (a.result == 1 && path[0] != '\0') {
      a.path = path;
    } else {
      a.result = 0;
    }
  }
  return a;
}

}  // namespace

namespace caller {

void AnswerFileDialogsWith(std::string path) {
  callerUi.fixedPath = std::move(path);
  Install();
}

}  // namespace caller

extern "C" {

void TavZmdSetAsk(TavZmdAskFn ask, void* user) {
  callerUi.ask = ask;
  callerUi.user = user;
  Install();
}

int TavZmdAskOnTerminal(const TavZmdQuestion* question, char* path, unsigned pathSize) {
  if (!callerUi.asking || !question) return 0;
  win::Question shown = *callerUi.asking;
  // A dialog about a file says which file, and offers what a standing
  // choice can do beyond its buttons: a backup, and skipping this file only.
  if (shown.kind == win::QuestionKind::Dialog) {
    if (question->file) shown.texts.insert(shown.texts.begin(), host::ShownText(question->file));
    // In the language of the dialog's own texts.
    shown.buttons.emplace_back(TAVZMD_EXISTS_BACKUP, win::OwnTextOf(win::OwnText::KeepBackup));
    shown.buttons.emplace_back(TAVZMD_EXISTS_SKIP, win::OwnTextOf(win::OwnText::SkipFile));
  }
  const win::Answer a = win::ConsoleUi().Ask(shown);
  if (!IsFileDialog(shown)) return a.result;
  if (a.result != 1 || !path || a.path.size() >= pathSize) return 0;
  std::memcpy(path, a.path.c_str(), a.path.size() + 1);
  return 1;
}

}  // extern "C"
