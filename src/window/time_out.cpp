// The transfer window's timers: each expiry goes to the engine whose
// time-out it is (the ZMODEM receiver's ZRINIT and ZDATA timers, the
// XMODEM receiver's and sender's); what an expiry means is the engine's.
#include "session/services.h"
#include "window/transfer_window.h"
#include "xmodem/xmodem.h"
#include "xmodem/ymodem.h"
#include "zmodem/zmodem_receive.h"

win::LRESULT TavZmdOnTimer(KupDpmMsg* msg, void*) {
  if (msg->wParam == kAnswerGraceTimer) {
    TavZmdZR_OnAnswerGrace();
    return 0;
  }
  TavZmdKillTimeOut();
  switch (msg->wParam) {
    case kZrinitTimer:
    case kZdataTimer:
      TavZmdZR_OnTimeOut(static_cast<win::UINT>(msg->wParam));
      break;
    case kXmodemRecvTimer:
      TavZmdXR_OnTimeOut();
      break;
    case kXmodemEotTimer:
      TavZmdXS_OnTimeOut();
      break;
    case kYmodemSendTimer:
      TavZmdYS_OnTimeOut();
      break;
    default:
      break;
  }
  return 0;
}
