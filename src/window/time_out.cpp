// The transfer window's one running time-out.
//
// Theory of operation: a time-out is a window timer of the transfer window;
// starting one stops the one before, and each fires once. Timer 1 guards the
// ZMODEM receiver's ZRINIT: each of the first five expiries sends the last
// header again and waits another 10 s; the sixth gives up (the port's own
// notifications go to the dummy handler, the user is told, the receiver is
// put into its close state). Timer 10 guards the ZMODEM receiver's data:
// its expiry gives up at once. The XMODEM engines' timers are handed to them.
// nTimeOutCount starts at 0 with every transfer, so expiries never count
// against a later one.
#include "api/entry_points.h"
#include "host/port/port.h"
#include "resources/resources.h"
#include "window/transfer_window.h"
#include "xmodem/xmodem.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zmodem_receive.h"

namespace {

// ZRINIT expiries answered with a re-send before giving up: five re-sends
// and the sixth expiry make one minute of silence.
constexpr int kZrinitResends = 5;
constexpr int kZrinitSec = 10;

int nTimeOutSec = 0;
int nTimerId = 0;
int nTimeOutCount = 0;

// Gives up the ZMODEM receive after the user has seen the message; the
// carrier may have gone while it was open, and then nothing is left to close.
void GiveUp(win::HWND hWnd) {
  TavZmdRecordEnd(TAVZMD_TIMED_OUT);
  TavZmdShowTimeOutMessage();
  if (TavZmdData.hWnd == hWnd) TavZmdData.nStateSwitch = ZR_CLOSE;
}

}  // namespace

std::uintptr_t TavZmdSetTimeOut(int nSec, int nId) {
  if (nTimerId != 0) TavZmdKillTimeOut();
  nTimeOutSec = nSec;
  nTimerId = nId;
  return win::SetTimer(TavZmdData.hWnd, static_cast<std::uintptr_t>(nId),
                       static_cast<win::UINT>(nSec) * 1000u, nullptr);
}

void TavZmdKillTimeOut() {
  if (nTimerId == 0) return;
  win::KillTimer(TavZmdData.hWnd, static_cast<std::uintptr_t>(nTimerId));
  nTimerId = 0;
}

void TavZmdResetTimeOuts() {
  nTimeOutSec = 0;
  nTimerId = 0;
  nTimeOutCount = 0;
}

void TavZmdShowTimeOutMessage() {
  KupDpmLoadMsgCaption(IDS_TIMEOUT_CAPTION, TavZmdModule());
  KupDpmMsgBoxId(win::MB_ICONEXCLAMATION, IDS_TIMEOUT_TEXT);
}

win::LRESULT TavZmdOnTimer(KupDpmMsg* msg, void*) {
  TavZmdKillTimeOut();
  nTimeOutCount += 1;
  switch (msg->wParam) {
    case kZrinitTimer:
      if (nTimeOutCount <= kZrinitResends) {
        unsigned char bytes[4] = {0, 0, 0, 0};
        TavZmdSendHeader(ZRESEND, 0, bytes);
        TavZmdCurrentResult().retries += 1;
        TavZmdSetTimeOut(kZrinitSec, kZrinitTimer);
      } else {
        nTimeOutCount = 0;
        tavhpt::SetTransferMode(PRT_DUMMY);
        GiveUp(msg->hWnd);
      }
      break;
    case kZdataTimer:
      nTimeOutCount = 0;
      GiveUp(msg->hWnd);
      break;
    case kXmodemRecvTimer:
      TavZmdXR_OnTimeOut();
      break;
    case kXmodemEotTimer:
      TavZmdXS_OnTimeOut();
      break;
    default:
      break;
  }
  return 0;
}
