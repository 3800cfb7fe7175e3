// The XMODEM receive and send engines, stepped once per data notification.
#pragma once

#include "framework/kupdpm.h"
#include "session/incoming_file.h"

// The receiver's 10 s of silence; the sender's 10 s of silence after an EOT
// (timers kXmodemRecvTimer and kXmodemEotTimer).
constexpr int kXmodemTimeOutSec = 10;
// A sender's cancel goes out at once and again at the receiver's next
// answer: a receiver in the middle of a block, or one that empties its
// input before it answers, loses the first one. Longer than a 1K block
// takes at 9600 baud, so that its answer can come.
constexpr win::DWORD kCancelAnswerMs = 2000;

win::LRESULT TavZmdXR_OnNotify(KupDpmMsg* msg, void* param);
win::LRESULT TavZmdXS_OnNotify(KupDpmMsg* msg, void* param);
// The transfer window's WM_TIMER hands the XMODEM timer ids here.
void TavZmdXR_OnTimeOut();
void TavZmdXS_OnTimeOut();
// End a transfer for a reason decided outside the engine (the user's
// cancel, carrier loss): record it, tell the peer where the protocol says
// so, and close.
void TavZmdXR_End(int outcome);
void TavZmdXS_End(int outcome);
// Drop every engine buffer and counter; called when the transfer window goes.
void TavZmdXR_Reset();
// Where an XMODEM receive's file grows until it is complete (the entry
// point opens it).
IncomingFile* TavZmdXR_Incoming();
void TavZmdXS_Reset();
