// The user's cancel request and the port's carrier state.
//
// A cancel tells the peer in the form its protocol understands and ends the
// transfer: the ZMODEM receiver sends the cancel sequence and closes at its
// next tick, the ZMODEM sender just closes, an XMODEM receive sends CAN and
// closes the window at once, an XMODEM send sends CAN and ends at its next
// tick. Whatever is waiting in the receive queue is then dropped. A lost
// carrier closes the window in every mode.
#include "api/entry_points.h"
#include "host/port/port.h"
#include "window/transfer_window.h"
#include "zmodem/zmodem_receive.h"
#include "zmodem/zmodem_send.h"

namespace {

// The ZMODEM cancel sequence: eight CAN abort any ZMODEM peer (it needs five
// in a row), the ten backspaces erase them from a peer's command line.
constexpr int kZmodemCanCount = 8;
constexpr int kZmodemBsCount = 10;
// Queue-size checks for the CAN to leave: the port writes what it can at
// each check, so one byte is out long before this.
constexpr int kDrainChecks = 30;
// XMODEM send's end state (the sender releases everything and closes).
constexpr int kXmodemSendEnd = 9;

void WaitForSendQueue() {
  for (int i = 0; i < kDrainChecks; ++i) {
    win::DWORD unsent = 0;
    tavhpt::QueueSize(&unsent, tavhpt::KND_TAVHPT_SENDQUE);
    if (unsent == 0) break;
  }
}

void DropReceived() {
  win::DWORD waiting = 0;
  tavhpt::QueueSize(&waiting, tavhpt::KND_TAVHPT_RECVQUE);
  if (waiting == 0) return;
  TempBlockList blocks;
  void* scratch = blocks.Take(waiting);
  if (scratch) tavhpt::ReadBytes(scratch, waiting);
}

}  // namespace

win::LRESULT TavZmdOnCancel(KupDpmMsg* msg, void*) {
  switch (TavZmdData.nPrtMode) {
    case PRT_ZMODEM_R:
      TavZmdRecordEnd(TAVZMD_CANCELLED);
      for (int i = 0; i < kZmodemCanCount; ++i) TavZmdSendCode(CAN);
      for (int i = 0; i < kZmodemBsCount; ++i) TavZmdSendCode(BS);
      TavZmdData.nStateSwitch = ZR_CLOSE;
      break;
    case PRT_ZMODEM_S:
      TavZmdRecordEnd(TAVZMD_CANCELLED);
      TavZmdData.nStateSwitch = ZS_CLOSE;
      break;
    case PRT_XMODEM_SUM_R:
    case PRT_XMODEM_CRC_R:
    case PRT_XMODEM_1K_R:
      TavZmdRecordEnd(TAVZMD_CANCELLED);
      TavZmdSendCode(CAN);
      WaitForSendQueue();
      win::PostMessageA(msg->hWnd, win::WM_CLOSE, 0, 0);
      break;
    case PRT_XMODEM_SUM_S:
    case PRT_XMODEM_CRC_S:
    case PRT_XMODEM_1K_S:
      TavZmdRecordEnd(TAVZMD_CANCELLED);
      TavZmdSendCode(CAN);
      WaitForSendQueue();
      TavZmdData.nStateSwitch = kXmodemSendEnd;
      break;
    default:
      break;
  }
  DropReceived();
  return 0;
}

win::LRESULT TavZmdCdState(KupDpmMsg* msg, void*) {
  if (msg->wParam == 0) {
    TavZmdRecordEnd(TAVZMD_CARRIER_LOST);
    win::PostMessageA(msg->hWnd, win::WM_CLOSE, 0, 0);
  }
  return 0;
}
