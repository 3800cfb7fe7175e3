// The caller's side of a transfer, as the tests and fuzz targets play it: a
// window of its own class, the port set up as a caller has it before an
// entry point, and the check that the transfer gave the port back so. No
// GoogleTest here: the fuzz targets use it too.
#pragma once

#include "platform/win.h"

namespace testsupport {

// The caller's port settings before a transfer; each end must restore them.
constexpr char kCallerEvtChar = 0x7E;

// A hidden window of the class `className` (registered on first use with
// `proc`), or nullptr when it cannot be made.
win::HWND MakeCallerWindow(const char* className, win::WNDPROC proc);

// The current port notifies `caller` and has the caller's settings (fNull,
// kCallerEvtChar), as a caller leaves it before it starts a transfer.
void SetUpCallerPort(win::HWND caller);

// What is not as SetUpCallerPort left it (the settings, the notification
// window) once a transfer has ended, or nullptr when the port is back.
const char* PortHandBackFault(win::HWND caller);

}  // namespace testsupport
