/*
 * Picks out a visible dialog by its window class, fills in the path, then queues OK.
 */
#include "cli/win32/dialog_answer.h"

#include <cstring>

bool AnswerFileDialog(HWND dlg, const char* path) {
  char cls[32] = {};
  GetClassNameA(dlg, cls, sizeof cls);
  if (std::strcmp(cls, "#32770") != 0 || !IsWindowVisible(dlg)) return false;
  constexpr int kExplorerName = 0x47c;  // the name box of the system's file dialogs
  constexpr int kOldName = 0x480;
  // Setting the text fails when the dialog has no such control; the older id is then tried.
  if (!SetDlgItemTextA(dlg, kExplorerName, path)) SetDlgItemTextA(dlg, kOldName, path);
  constexpr WPARAM kOk = 1;
  // Posted, not sent, so this returns before the dialog acts on OK.
  PostMessageA(dlg, WM_COMMAND, kOk, 0);
  return true;
}
