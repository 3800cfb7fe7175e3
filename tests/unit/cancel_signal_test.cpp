// The user's first signal before any display is open (the line still being
// opened, the transfer not yet started) is not lost: the display that opens
// next is cancelled at once. A file of its own, since the signals' state
// lasts for the process.
#include <gtest/gtest.h>

#include <csignal>

#include "host/progress/progress.h"
#include "platform/loop.h"
#include "support/owner_window.h"

namespace {

using testsupport::CancelsPosted;
using testsupport::MakeOwner;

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
