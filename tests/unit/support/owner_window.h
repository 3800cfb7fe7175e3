// A plain window to own a progress display in the unit tests, and the
// count of the cancel messages posted to it.
#pragma once

#include "platform/win.h"

namespace testsupport {

win::HWND MakeOwner();
// The messages `msg` waiting in the queue for `owner`, taken out with the rest.
int CancelsPosted(win::HWND owner, win::UINT msg);

}  // namespace testsupport
