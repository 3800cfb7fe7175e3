// The XMODEM receive and send engines, stepped once per data notification.
#pragma once

#include "framework/kupdpm.h"

// Timer ids of the XMODEM time-outs, beside the ZMODEM ones (1 and 10).
// The receiver's 10 s without a completed block; the sender's 10 s of
// silence after an EOT.
constexpr win::UINT kXmodemRecvTimer = 20;
constexpr win::UINT kXmodemEotTimer = 21;
constexpr int kXmodemTimeOutSec = 10;

win::LRESULT TavZmdXR_OnNotify(KupDpmMsg* msg, void* param);
win::LRESULT TavZmdXS_OnNotify(KupDpmMsg* msg, void* param);
// The transfer window's WM_TIMER hands the XMODEM timer ids here.
void TavZmdXR_OnTimeOut();
void TavZmdXS_OnTimeOut();
// Drop every engine buffer and counter; called when the transfer window goes.
void TavZmdXR_Reset();
void TavZmdXS_Reset();
