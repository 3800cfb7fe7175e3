// The base library's dialog services for framework dialogs: the default
// dialog procedure and the modal and modeless creation. Frame windows are
// not made here (ordinal 197 never asks for one).
#include "host/base/base.h"

namespace kupdll {

// base library, ordinal 165
win::LRESULT CALLBACK DialogDefaultProc(win::HWND hWnd, win::UINT uMsg, win::WPARAM wParam,
                                        win::LPARAM lParam) {
  return win::DefDlgProcA(hWnd, uMsg, wParam, lParam);
}

// base library, ordinal 180
win::INT_PTR RunDialog(win::HINSTANCE module, const char* templateName, win::HWND owner,
                       win::DLGPROC proc, win::LPARAM param) {
  return win::DialogBoxParamA(module, templateName, owner, proc, param);
}

// base library, ordinal 181
win::HWND CreateModelessDialog(win::HINSTANCE module, const char* templateName, win::HWND owner,
                               win::DLGPROC proc, win::LPARAM param) {
  return win::CreateDialogParamA(module, templateName, owner, proc, param);
}

// base library, ordinal 197
int ShownWithoutFrame(win::HINSTANCE /*module*/, const char* /*templateName*/) { return 1; }

// base library, ordinal 498
void PrepareDialog(win::HWND /*hWnd*/) {}

}  // namespace kupdll
