// Test-only failure injection for the file table: lets the engines' tests
// show what a failing disk does (a failed write, a failed read).
#pragma once

#include "platform/win.h"

namespace win {

// Makes _lread / _lwrite on `handle` fail with (UINT)-1 until it is closed.
// Handle 0 sets the same for every handle, open or opened later, and clears
// the per-handle settings; SetFileFaultForTests(0, false, false) clears all.
void SetFileFaultForTests(HFILE handle, bool failReads, bool failWrites);

}  // namespace win
