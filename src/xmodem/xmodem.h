// The XMODEM receive and send engines, stepped once per data notification.
#pragma once

#include "framework/kupdpm.h"

win::LRESULT TavZmdXR_OnNotify(KupDpmMsg* msg, void* param);
win::LRESULT TavZmdXS_OnNotify(KupDpmMsg* msg, void* param);
// Drop every engine buffer and counter; called when the transfer window goes.
void TavZmdXR_Reset();
void TavZmdXS_Reset();
