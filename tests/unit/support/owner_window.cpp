/*
 * Makes hidden owner windows, registering their class when it is not there yet, and counts one
 * message for one owner by emptying the queue, so messages for other windows are lost too.
 */
#include "support/owner_window.h"

namespace testsupport {

win::HWND MakeOwner() {
  win::WNDCLASSA wc{};
  if (!win::GetClassInfoA(nullptr, "ProgressOwner", &wc)) {
    wc = {};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "ProgressOwner";
    win::RegisterClassA(&wc);
  }
  return win::CreateWindowExA(0, "ProgressOwner", "", win::WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
}

int CancelsPosted(win::HWND owner, win::UINT msg) {
  int n = 0;
  win::MSG m;
  while (win::PeekMessageA(&m, nullptr, 0, 0, win::PM_REMOVE))
    n += m.hwnd == owner && m.message == msg;
  return n;
}

}  // namespace testsupport
