// The user's cancel request and the port's carrier state, handed to the
// running engine's own end call.
//
// A cancel tells the peer in the form its protocol understands and ends the
// transfer: the ZMODEM receiver sends the cancel sequence and closes at its
// next tick, the ZMODEM sender drops its unsent data, sends the cancel
// sequence and closes once it has left, an XMODEM or YMODEM receive sends
// the same sequence and closes the window at once, an XMODEM or YMODEM
// send sends it and ends at its next tick. Whatever is waiting in the receive queue is then
// dropped. A lost carrier closes the window in every mode.
#include "host/port/port.h"
#include "session/services.h"
#include "window/transfer_window.h"
#include "xmodem/xmodem.h"
#include "xmodem/ymodem.h"
#include "zmodem/zmodem_receive.h"
#include "zmodem/zmodem_send.h"

void TavZmdEndTransfer(int outcome) {
  switch (TavZmdData.nPrtMode) {
    case PRT_ZMODEM_R:
      return TavZmdZR_End(outcome);
    case PRT_ZMODEM_S:
      return TavZmdZS_End(outcome);
    case PRT_XMODEM_SUM_R:
    case PRT_XMODEM_CRC_R:
    case PRT_XMODEM_1K_R:
      return TavZmdXR_End(outcome);
    case PRT_XMODEM_SUM_S:
    case PRT_XMODEM_CRC_S:
    case PRT_XMODEM_1K_S:
      return TavZmdXS_End(outcome);
    case PRT_YMODEM:
    case PRT_YMODEM_G:
      return TavZmdYS_Running() ? TavZmdYS_End(outcome) : TavZmdXR_End(outcome);
    default:
      // No engine of ours runs: a lost line still closes the window.
      if (outcome == TAVZMD_CARRIER_LOST) {
        TavZmdRecordEnd(outcome);
        win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
      }
      return;
  }
}

win::LRESULT TavZmdOnCancel(KupDpmMsg*, void*) {
  TavZmdEndTransfer(TAVZMD_CANCELLED);
  TavZmdDropInput();
  return 0;
}

namespace {

// Notifications given to the engine for what came before the hang-up: an
// engine that takes one reply byte per notification needs one for each,
// and a header is answered at the notification after it; the receive queue
// (16 KiB) bounds the first kind, this bounds a step that takes nothing.
constexpr int kStepsWithoutProgress = 2;

// What the peer sent before it hung up is still its word (the final ACK,
// a ZFIN): the engine takes it before the carrier ends the transfer.
void TakeWhatCameBefore(win::HWND hWnd) {
  for (int idle = 0; idle < kStepsWithoutProgress && TavZmdData.hWnd == hWnd &&
                     TavZmdCurrentResult().outcome == TAVZMD_NONE;) {
    win::DWORD before = 0;
    tavhpt::QueueSize(&before, tavhpt::KND_TAVHPT_RECVQUE);
    win::SendMessageA(hWnd, tavhpt::MSG_DATA, static_cast<win::WPARAM>(TavZmdData.nPrtMode),
                      win::LOWORD(before));
    win::DWORD after = 0;
    tavhpt::QueueSize(&after, tavhpt::KND_TAVHPT_RECVQUE);
    idle = after < before ? 0 : idle + 1;
  }
}

}  // namespace

win::LRESULT TavZmdCdState(KupDpmMsg* msg, void*) {
  if (msg->wParam != 0) return 0;
  TakeWhatCameBefore(msg->hWnd);
  if (TavZmdData.hWnd == msg->hWnd) TavZmdEndTransfer(TAVZMD_CARRIER_LOST);
  return 0;
}
