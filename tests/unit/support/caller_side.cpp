/*
 * Plays a transfer's caller: makes its window, marks the current port with that window and known
 * settings before the transfer, and afterwards names the first of them that was not restored.
 */
#include "support/caller_side.h"

#include "host/port/port.h"

namespace testsupport {

win::HWND MakeCallerWindow(const char* className, win::WNDPROC proc) {
  win::WNDCLASSA wc{};
  if (!win::GetClassInfoA(nullptr, className, &wc)) {
    wc = {};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className;
    if (!win::RegisterClassA(&wc)) return nullptr;
  }
  return win::CreateWindowExA(0, className, "", win::WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
}

void SetUpCallerPort(win::HWND caller) {
  tavhpt::SetNotifyWindow(caller, 0);
  tavhpt::DCB* dcb = tavhpt::GetSettings();
  dcb->Flags |= tavhpt::DCB_fNull;
  dcb->EvtChar = kCallerEvtChar;
  tavhpt::ApplySettings();
}

const char* PortHandBackFault(win::HWND caller) {
  const tavhpt::DCB* dcb = tavhpt::GetSettings();
  if (!(dcb->Flags & tavhpt::DCB_fNull)) return "fNull not restored";
  if (dcb->EvtChar != kCallerEvtChar) return "EvtChar not restored";
  // Reading the old window means setting one, so this check leaves `caller` installed and a second
  // call would pass here.
  if (tavhpt::SetNotifyWindow(caller, 0) != caller) {
    return "the port's notification window was not handed back";
  }
  return nullptr;
}

}  // namespace testsupport
