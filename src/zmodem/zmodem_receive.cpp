// The ZMODEM receiver's engine: one state handler per port notification.
//
// Theory of operation: the entry point sends the first ZRINIT and leaves
// nStateSwitch at ZR_HEADER. Each notification runs the handler of the
// current state once. ZR_HEADER waits for a header and names the state that
// answers it; that state does its work (reading a subpacket may take several
// notifications), answers, and names the next state, whose work waits for
// the next notification. So a header is never answered in the notification
// that brought it. The last header's bytes live in zr.bRxHeader for the
// states that follow it. ZR_CLOSE posts WM_CLOSE; everything else is
// cleaned up by the window's destruction (TavZmdZR_Reset). Ends decided
// elsewhere come in through TavZmdZR_End and the time-outs through
// TavZmdZR_OnTimeOut; only this engine's files write its state.
#include "zmodem/zmodem_receive.h"

#include <cstdlib>

#include "host/port/port.h"
#include "session/services.h"
#include "session/tavzmd_data.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zr_engine.h"

ZrEngine zr;

namespace {

// Image bytes 0..7 of the last header: pad, ZDLE, form, type, P0..P3.
constexpr std::size_t kRxHeaderSize = 10;

// ZRINIT expiries answered with a re-send before giving up: five re-sends
// and the sixth expiry make one minute of silence.
constexpr int kZrinitResends = 5;
constexpr int kZrinitSec = 10;

using Handler = void (*)(KupDpmMsg*, unsigned char*);
struct StateHandler {
  int state;
  Handler handler;
};
constexpr StateHandler kHandlers[] = {
    {ZR_HEADER, TavZmdZR_Header},   {ZR_ZSINIT, TavZmdZR_ZSinit}, {ZR_ZFILE, TavZmdZR_ZFile},
    {ZR_ZDATA, TavZmdZR_ZData},     {ZR_ZEOF, TavZmdZR_ZEof},     {ZR_ZFIN, TavZmdZR_ZFin},
    {ZR_CLOSE, TavZmdZR_Close},     {ZR_ZABORT, TavZmdZR_ZAbort}, {ZR_ZSKIP, TavZmdZR_ZSkip},
    {ZR_ZRQINIT, TavZmdZR_ZRqinit},
};

constexpr bool EveryStateInItsPlace() {
  if (sizeof kHandlers / sizeof kHandlers[0] != ZR_STATE_COUNT) return false;
  for (int i = 0; i < ZR_STATE_COUNT; ++i) {
    if (kHandlers[i].state != i) return false;
  }
  return true;
}
static_assert(EveryStateInItsPlace(), "kHandlers[s] must handle state s, for every state");

// Gives up after the user has seen the message; the carrier may have gone
// while it was open, and then nothing is left to close.
void GiveUp() {
  const win::HWND hWnd = TavZmdData.hWnd;
  TavZmdRecordEnd(TAVZMD_TIMED_OUT);
  TavZmdShowTimeOutMessage();
  if (TavZmdData.hWnd == hWnd) TavZmdData.nStateSwitch = ZR_CLOSE;
}

}  // namespace

int TavZmdZR_OnNotify(KupDpmMsg* msg) {
  if (zr.bRxHeader == nullptr) {
    zr.bRxHeader = static_cast<unsigned char*>(std::calloc(1, kRxHeaderSize));
    if (zr.bRxHeader == nullptr) return 0;
  }
  const int state = TavZmdData.nStateSwitch;
  if (state < 0 || state >= ZR_STATE_COUNT) {
    TavZmdData.nStateSwitch = ZR_ZABORT;
    return 0;
  }
  kHandlers[state].handler(msg, zr.bRxHeader);
  if (state == ZR_CLOSE) {
    std::free(zr.bRxHeader);
    zr.bRxHeader = nullptr;
  }
  return 0;
}

void TavZmdZR_OnTimeOut(win::UINT nId) {
  if (nId == kZdataTimer) {
    zr.nZrinitExpiries = 0;
    return GiveUp();
  }
  zr.nZrinitExpiries += 1;
  if (zr.nZrinitExpiries <= kZrinitResends) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    TavZmdSendHeader(ZRESEND, 0, bytes);
    TavZmdCurrentResult().retries += 1;
    TavZmdSetTimeOut(kZrinitSec, kZrinitTimer);
    return;
  }
  zr.nZrinitExpiries = 0;
  // The port's own notifications go to the dummy handler meanwhile.
  tavhpt::SetTransferMode(PRT_DUMMY);
  GiveUp();
}

void TavZmdZR_End(int outcome) {
  TavZmdRecordEnd(outcome);
  if (outcome == TAVZMD_CANCELLED) TavZmdSendCancel();
  if (outcome == TAVZMD_CARRIER_LOST) {
    win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
  } else {
    TavZmdData.nStateSwitch = ZR_CLOSE;
  }
}

void TavZmdZR_Reset() {
  std::free(zr.bRxHeader);
  zr = ZrEngine{};
}
