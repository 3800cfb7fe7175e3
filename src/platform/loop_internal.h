// What the window, message and modal parts of the platform share with the
// loop: the one function that hands out the next message, and the clean-up
// of a window's share of the loop when it is destroyed.
#pragma once

#include <chrono>

#include "platform/win.h"

namespace win::detail {

enum class Next {
  Message,  // *msg holds a posted message or a WM_TIMER
  Quit,     // *msg holds WM_QUIT (wParam: the exit code)
  Stopped,  // *stop became true, or nothing was ready and the caller would not wait
};

// The loop's one pass order (see GetMessageA). With `wait` false it returns
// Stopped instead of blocking; with `remove` false the message stays queued
// (a timer stays due). `stop` (may be null) is checked between steps so that
// a nested loop ends as soon as its condition holds.
Next NextMessage(MSG* msg, bool wait, bool remove, const bool* stop);

// Drops the window's timers and the messages posted to it.
void ForgetWindow(HWND hwnd);

// Runs a nested loop (dispatching everything) until *done; returns false
// when WM_QUIT arrived, which is posted again for the outer loop.
bool RunNestedLoop(const bool* done);
// Runs a nested loop until `after` has passed on the loop clock.
bool RunNestedLoopFor(std::chrono::milliseconds after);

}  // namespace win::detail
