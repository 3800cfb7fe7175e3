// The file-exists question on Windows: the four-choice dialog of this
// library's own resources, modal to the owner; the pressed button is the
// answer. Its class "KupDlg" is this module's, a plain dialog class.
#include <windows.h>

#include "host/common/win32/tavcmn32.h"

namespace {

constexpr int kCancelReception = 4;  // also the answer when the dialog is closed
constexpr WORD kFileSelectDialog = 100;

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&TavCmnAskExistingFile), &module);
  return module;
}

INT_PTR CALLBACK ChoiceProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && LOWORD(wp) >= 1 && LOWORD(wp) <= kCancelReception) {
    EndDialog(dlg, LOWORD(wp));
    return TRUE;
  }
  if (msg == WM_CLOSE) {
    EndDialog(dlg, kCancelReception);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// common library, ordinal 3
extern "C" int TavCmnAskExistingFile(HWND owner) {
  const HMODULE module = ThisModule();
  WNDCLASSA dialogClass{};
  if (!GetClassInfoA(module, "KupDlg", &dialogClass)) {
    GetClassInfoA(nullptr, MAKEINTRESOURCEA(32770), &dialogClass);
    dialogClass.hInstance = module;
    dialogClass.lpszClassName = "KupDlg";
    if (!RegisterClassA(&dialogClass)) return kCancelReception;
  }
  const INT_PTR answer =
      DialogBoxParamA(module, MAKEINTRESOURCEA(kFileSelectDialog), owner, ChoiceProc, 0);
  return answer >= 1 && answer <= kCancelReception ? static_cast<int>(answer) : kCancelReception;
}
