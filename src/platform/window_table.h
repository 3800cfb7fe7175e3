// The platform's own records of classes and windows, shared by the window,
// dialog and property code. A window record is held by shared_ptr: the table
// drops it when the window is destroyed, and every call into the window's
// procedure holds a reference, so a window destroyed inside its own handler
// stays readable until that handler returns.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win.h"

namespace win::detail {

struct ClassRecord {
  WNDCLASSA wc;
  std::string name;
  ATOM atom;
};

struct Window {
  HWND handle = nullptr;
  const ClassRecord* cls = nullptr;
  WNDPROC proc = nullptr;
  HWND parent = nullptr;  // the parent of a child, the owner of a pop-up
  HINSTANCE inst = nullptr;
  DWORD style = 0;
  std::string text;
  int id = 0;  // a child's control id (the menu argument of its creation)
  bool enabled = true;
  bool destroying = false;
  std::vector<HWND> children;  // in creation order
  std::vector<std::pair<std::string, HANDLE>> props;
  // Dialog state, set before the first message reaches the window.
  bool isDialog = false;
  DLGPROC dlgProc = nullptr;
  bool ended = false;
  INT_PTR result = 0;
};

std::shared_ptr<Window> LookupWindow(HWND hwnd);

// The class a window of `inst` gets for `name`: the module's own, else a
// system class (STATIC, BUTTON, EDIT, the dialog class), else none.
const ClassRecord* FindClass(const char* name, HINSTANCE inst);
// Whether any live window uses the class (it cannot be unregistered then).
bool ClassInUse(const ClassRecord* cls);

// CreateWindowExA, with dialog state put in place before WM_NCCREATE.
HWND CreateWindowRecord(DWORD exStyle, const char* className, const char* title, DWORD style, int x,
                        int y, int w, int h, HWND parent, HMENU menu, HINSTANCE inst, void* param,
                        bool dialog, DLGPROC dlgProc);

// The class of dialogs whose template names none.
constexpr const char* kSystemDialogClass = "#32770";

}  // namespace win::detail
