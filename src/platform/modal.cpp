// The modal calls: message boxes and the open and save dialogs. Each asks the
// installed Ui, then runs a nested message loop for as long as the answer
// takes, so that the caller's windows, timers and I/O go on meanwhile.
#include <cstring>

#include "platform/loop.h"
#include "platform/loop_internal.h"
#include "platform/ui.h"
#include "platform/win.h"

namespace win {

namespace detail {

bool RunNestedLoop(const bool* done) {
  MSG msg;
  for (;;) {
    switch (NextMessage(&msg, true, true, done)) {
      case Next::Stopped:
        return true;
      case Next::Quit:
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
      case Next::Message:
        DispatchMessageA(&msg);
        break;
    }
  }
}

bool RunNestedLoopFor(std::chrono::milliseconds after) {
  if (after <= std::chrono::milliseconds(0)) return true;
  bool due = false;
  int timer = Loop::Get().AddTimer(after, Nanos(0), [&due] { due = true; });
  bool ok = RunNestedLoop(&due);
  if (!due) Loop::Get().CancelTimer(timer);
  return ok;
}

}  // namespace detail

namespace {

int beeps = 0;

// The filter text: description and pattern pairs, each NUL-ended, ended by
// an empty text.
std::vector<std::pair<std::string, std::string>> ParseFilters(const char* p) {
  std::vector<std::pair<std::string, std::string>> out;
  while (p && *p) {
    std::string description = p;
    p += description.size() + 1;
    if (*p == '\0') break;  // a description without its pattern ends the list
    std::string pattern = p;
    p += pattern.size() + 1;
    out.emplace_back(std::move(description), std::move(pattern));
  }
  return out;
}

BOOL AskFile(QuestionKind kind, OPENFILENAMEA* ofn) {
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
  Question q;
  q.kind = kind;
  q.owner = ofn->hwndOwner;
  q.flags = ofn->Flags;
  q.filters = ParseFilters(ofn->lpstrFilter);
  q.filterIndex = ofn->nFilterIndex;
  q.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
  q.initialName.assign(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
  q.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
  q.maxPath = ofn->nMaxFile;
  q.structSize = ofn->lStructSize;
  Answer a = CurrentUi().Ask(q);
  if (!detail::RunNestedLoopFor(a.after) || a.result != 1) return FALSE;
  if (a.path.empty() || a.path.size() + 1 > ofn->nMaxFile) return FALSE;  // does not fit
  std::memcpy(ofn->lpstrFile, a.path.c_str(), a.path.size() + 1);
  std::size_t slash = a.path.find_last_of('/');
  std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = a.path.find_last_of('.');
  ofn->nFileOffset = static_cast<WORD>(nameAt);
  ofn->nFileExtension =
      static_cast<WORD>(dot == std::string::npos || dot < nameAt ? a.path.size() : dot + 1);
  return TRUE;
}

}  // namespace

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT flags) {
  Question q;
  q.owner = owner;
  q.caption = caption ? caption : "";
  q.text = text ? text : "";
  q.flags = flags;
  Answer a = CurrentUi().Ask(q);
  detail::RunNestedLoopFor(a.after);
  return a.result == 0 ? IDOK : a.result;  // no answer closes the box as OK does
}

BOOL MessageBeep(UINT) {
  ++beeps;
  return TRUE;
}

int MessageBeepCount() { return beeps; }

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return AskFile(QuestionKind::OpenFile, ofn); }
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return AskFile(QuestionKind::SaveFile, ofn); }

}  // namespace win
