// The hidden transfer window: creation takes the port over and opens the
// progress display; destruction undoes all of it and clears the record.
// Also the routing of time-outs, cancel and carrier loss to the engines.
#pragma once

#include <cstdint>

#include "framework/kupdpm.h"
#include "platform/win.h"

constexpr win::UINT kTickId = 999;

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

// Ends the running transfer for a reason decided outside its engine (the
// user's cancel, carrier loss) through that engine's own end call.
void TavZmdEndTransfer(int outcome);

// The existing-file question, run through the framework as the common
// library's dialog; the answer is a TavZmdExistingAnswer.
namespace tavcmn {
int AskExistingFile(win::HWND owner);  // common library, ordinal 3
}
