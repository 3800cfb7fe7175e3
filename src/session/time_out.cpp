// The transfer window's one running time-out: a window timer that fires
// once. What an expiry means belongs to the engine that set it.
#include "framework/kupdpm.h"
#include "resources/resources.h"
#include "session/services.h"

namespace {

struct RunningTimeOut {
  int nTimeOutSec = 0;
  int nTimerId = 0;
};
RunningTimeOut running;

}  // namespace

std::uintptr_t TavZmdSetTimeOut(int nSec, int nId) {
  if (running.nTimerId != 0) TavZmdKillTimeOut();
  running.nTimeOutSec = nSec;
  running.nTimerId = nId;
  return win::SetTimer(TavZmdData.hWnd, static_cast<std::uintptr_t>(nId),
                       static_cast<win::UINT>(nSec) * 1000u, nullptr);
}

void TavZmdKillTimeOut() {
  if (running.nTimerId == 0) return;
  win::KillTimer(TavZmdData.hWnd, static_cast<std::uintptr_t>(running.nTimerId));
  running.nTimerId = 0;
}

void TavZmdResetTimeOuts() { running = RunningTimeOut{}; }

void TavZmdShowTimeOutMessage() {
  KupDpmLoadMsgCaption(IDS_TIMEOUT_CAPTION, TavZmdModule());
  KupDpmMsgBoxId(win::MB_ICONEXCLAMATION, IDS_TIMEOUT_TEXT);
}
