// The hidden transfer window: creation takes the port over and opens the
// progress display; destruction undoes all of it and clears the record.
// Also the window's time-out, cancel and carrier handling.
#pragma once

#include <cstdint>

#include "framework/kupdpm.h"
#include "platform/win.h"

constexpr win::UINT kTickId = 999;
constexpr win::UINT kCancelMsg = 0x401;

int TavZmdCreateWindow(win::HWND hWndParent);
int TavZmdSwitchPort(int nHow);
extern const KupDpmMsgEntry TavZmdMsgMap[];

win::LRESULT TavZmdOnCreate(KupDpmMsg* msg, void* param);
win::LRESULT TavZmdOnClose(KupDpmMsg* msg, void* param);
win::LRESULT TavZmdOnDestroy(KupDpmMsg* msg, void* param);
win::LRESULT TavZmdOnDNOTIFY_ZT(KupDpmMsg* msg, void* param);
win::LRESULT TavZmdOnDummyNotify(KupDpmMsg* msg, void* param);
win::LRESULT TavZmdOnTimer(KupDpmMsg* msg, void* param);
win::LRESULT TavZmdOnCancel(KupDpmMsg* msg, void* param);
win::LRESULT TavZmdCdState(KupDpmMsg* msg, void* param);

// One time-out at a time; timer 1 is the ZRINIT time-out, 10 the ZDATA one.
constexpr win::UINT kZrinitTimer = 1;
constexpr win::UINT kZdataTimer = 10;
std::uintptr_t TavZmdSetTimeOut(int nSec, int nId);
void TavZmdKillTimeOut();
// The time-out machinery's counters, cleared when a transfer starts.
void TavZmdResetTimeOuts();
// Shows the time-out message (string 211, caption 212) and returns when answered.
void TavZmdShowTimeOutMessage();
