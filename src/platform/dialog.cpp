// The dialog manager.
//
// Theory of operation: a dialog is a window of the template's class (or of
// the system dialog class) with one child window per template item. Every
// message of the dialog window goes through its class procedure, which ends
// in DefDlgProcA; DefDlgProcA hands it to the dialog procedure and does the
// default processing when that returns 0. After WM_INITDIALOG the installed
// Ui is shown the dialog's texts and buttons; its answer arrives, after the
// time it takes, as the WM_COMMAND of the chosen button (an answer of 0, no
// choice, as WM_CLOSE). A modal dialog runs a nested loop until EndDialog,
// then is destroyed; a modeless one gets the answer from a loop timer.
#include <strings.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/loop.h"
#include "platform/loop_internal.h"
#include "platform/ui.h"
#include "platform/win.h"
#include "platform/window_table.h"

namespace win {
namespace {

constexpr WORD BN_CLICKED = 0;

// Item kinds are class names, compared without regard to case as classes are.
bool IsStatic(const char* kind) { return kind && strcasecmp(kind, "STATIC") == 0; }
bool IsButton(const char* kind) { return kind && strcasecmp(kind, "BUTTON") == 0; }

// Creates the dialog and its controls and sends WM_INITDIALOG; 0 when the
// template or a window could not be made.
HWND Build(HINSTANCE inst, const DialogTemplate* t, HWND owner, DLGPROC proc, LPARAM param) {
  const char* cls = t->className ? t->className : detail::kSystemDialogClass;
  HWND dlg = detail::CreateWindowRecord(t->exStyle, cls, t->title, t->style, t->x, t->y, t->cx,
                                        t->cy, owner, nullptr, inst, nullptr, true, proc);
  if (!dlg) return nullptr;
  HWND focus = nullptr;
  for (std::size_t i = 0; i < t->itemCount; ++i) {
    const DialogItem& item = t->items[i];
    HMENU id = reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(item.id));
    HWND control = CreateWindowExA(0, item.kind, item.text, item.style | WS_CHILD, item.x, item.y,
                                   item.cx, item.cy, dlg, id, inst, nullptr);
    if (!control) {
      DestroyWindow(dlg);
      return nullptr;
    }
    if (!focus && !IsStatic(item.kind)) focus = control;
  }
  SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
  return IsWindow(dlg) ? dlg : nullptr;
}

Question Describe(const detail::Window& dlg, HWND owner, const DialogTemplate* t) {
  Question q;
  q.kind = QuestionKind::Dialog;
  q.owner = owner;
  q.caption = t->title ? t->title : "";
  char text[256];  // a control text longer than a line is cut; only the Ui sees it
  // The first children are the template's items, in order (several may share an id).
  for (std::size_t i = 0; i < t->itemCount && i < dlg.children.size(); ++i) {
    const DialogItem& item = t->items[i];
    GetWindowTextA(dlg.children[i], text, sizeof text);
    if (IsStatic(item.kind)) q.texts.emplace_back(text);
    if (IsButton(item.kind)) q.buttons.emplace_back(item.id, text);
  }
  return q;
}

// The person's choice reaches the dialog as the button's click, or as a
// close when nothing was chosen.
void Deliver(HWND dlg, int choice) {
  if (choice == 0) {
    SendMessageA(dlg, WM_CLOSE, 0, 0);
    return;
  }
  WPARAM wp =
      static_cast<WPARAM>(static_cast<WORD>(choice)) | (static_cast<WPARAM>(BN_CLICKED) << 16);
  SendMessageA(dlg, WM_COMMAND, wp, reinterpret_cast<LPARAM>(GetDlgItem(dlg, choice)));
}

}  // namespace

INT_PTR DialogBoxParamA(HINSTANCE inst, const char* templateName, HWND owner, DLGPROC proc,
                        LPARAM param) {
  const DialogTemplate* t = FindDialogTemplate(inst, templateName);
  if (!t) return -1;
  BOOL ownerWasDisabled = owner ? EnableWindow(owner, FALSE) : FALSE;
  HWND dlg = Build(inst, t, owner, proc, param);
  std::shared_ptr<detail::Window> rec = detail::LookupWindow(dlg);
  INT_PTR result = -1;
  if (rec) {
    if (!rec->ended) {
      Answer a = CurrentUi().Ask(Describe(*rec, owner, t));
      if (detail::RunNestedLoopFor(a.after) && !rec->ended && IsWindow(dlg)) {
        Deliver(dlg, a.result);
        if (!rec->ended && IsWindow(dlg)) detail::RunNestedLoop(&rec->ended);
      }
    }
    result = rec->ended ? rec->result : -1;
    DestroyWindow(dlg);
  }
  if (owner && !ownerWasDisabled) EnableWindow(owner, TRUE);
  return result;
}

HWND CreateDialogParamA(HINSTANCE inst, const char* templateName, HWND owner, DLGPROC proc,
                        LPARAM param) {
  const DialogTemplate* t = FindDialogTemplate(inst, templateName);
  if (!t) return nullptr;
  HWND dlg = Build(inst, t, owner, proc, param);
  std::shared_ptr<detail::Window> rec = detail::LookupWindow(dlg);
  if (!rec || rec->ended) return dlg;
  Answer a = CurrentUi().Ask(Describe(*rec, owner, t));
  std::chrono::milliseconds after = std::max(a.after, std::chrono::milliseconds(0));
  Loop::Get().AddTimer(after, Nanos(0), [dlg, rec, choice = a.result] {
    if (!rec->ended && IsWindow(dlg)) Deliver(dlg, choice);
  });
  return dlg;
}

BOOL EndDialog(HWND dlg, INT_PTR result) {
  auto rec = detail::LookupWindow(dlg);
  if (!rec || !rec->isDialog) return FALSE;
  rec->ended = true;
  rec->result = result;
  return TRUE;
}

LRESULT DefDlgProcA(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto rec = detail::LookupWindow(dlg);
  if (!rec || !rec->isDialog) return DefWindowProcA(dlg, msg, wp, lp);
  INT_PTR handled = rec->dlgProc ? rec->dlgProc(dlg, msg, wp, lp) : 0;
  if (handled != 0) return handled;
  if (msg == WM_CLOSE) {
    EndDialog(dlg, IDCANCEL);
    return 0;
  }
  return DefWindowProcA(dlg, msg, wp, lp);
}

}  // namespace win
