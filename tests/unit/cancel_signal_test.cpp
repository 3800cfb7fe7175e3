// The user's first signal before any display is open (the line still being
// opened, the transfer not yet started) is not lost: the display that opens
// next is cancelled at once. A file of its own, since the signals' state
// lasts for the process.
#include <gtest/gtest.h>

#include <csignal>

#include "host/progress/progress.h"
#include "platform/loop.h"

namespace {

win::HWND MakeOwner() {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "CancelOwner";
  win::RegisterClassA(&wc);
  return win::CreateWindowExA(0, "CancelOwner", "", win::WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
}

int CancelsPosted(win::HWND owner, win::UINT msg) {
  int n = 0;
  win::MSG m;
  while (win::PeekMessageA(&m, nullptr, 0, 0, win::PM_REMOVE))
    n += m.hwnd == owner && m.message == msg;
  return n;
}

TEST(CancelSignal, ASignalBeforeAnyDisplayCancelsTheNextOneOnce) {
  win::Loop::Get().Reset();
  host::InstallCancelSignals(nullptr);
  std::raise(SIGINT);
  win::Loop::Get().Pump();
  const win::HWND owner = MakeOwner();
  EXPECT_EQ(CancelsPosted(owner, 0x401), 0);
  win::HANDLE first = lemcmn::Open(owner, "c", "f", "p", 0, 0, 0x401);
  EXPECT_EQ(CancelsPosted(owner, 0x401), 1);
  lemcmn::Close(first);
  win::HANDLE second = lemcmn::Open(owner, "c", "f", "p", 0, 0, 0x401);
  EXPECT_EQ(CancelsPosted(owner, 0x401), 0) << "the signal cancelled a second display";
  lemcmn::Close(second);
  win::DestroyWindow(owner);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

}  // namespace
