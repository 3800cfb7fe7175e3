// The ZMODEM receiver's engine: one state handler per port notification.
//
// Theory of operation: the entry point sends the first ZRINIT and leaves
// nStateSwitch at ZR_HEADER. Each notification runs the handler of the
// current state once. ZR_HEADER waits for a header and names the state that
// answers it; that state does its work (reading a subpacket may take several
// notifications), answers, and names the next state, whose work waits for
// the next notification. So a header is never answered in the notification
// that brought it. The last header's bytes live in bRxHeader for the states
// that follow it. ZR_CLOSE posts WM_CLOSE; everything else is cleaned up by
// the window's destruction (TavZmdZR_Reset).
#include "zmodem/zmodem_receive.h"

#include <cstdlib>

#include "api/tavzmd_data.h"

namespace zr {
int fUserCheck = 0;
std::uint32_t lOffset = 0;
int fTakeOffset = 1;
int nPacketKind = 0;
int fFrameChecked = 0;
int fWritten = 0;
char szOpenName[kMaxNameLength + 1];
}  // namespace zr

namespace {

// Image bytes 0..7 of the last header: pad, ZDLE, form, type, P0..P3.
constexpr std::size_t kRxHeaderSize = 10;

unsigned char* bRxHeader = nullptr;

using Handler = void (*)(KupDpmMsg*, unsigned char*);
constexpr Handler kHandlers[] = {
    TavZmdZR_Header, TavZmdZR_ZSinit, TavZmdZR_ZFile,  TavZmdZR_ZData, TavZmdZR_ZEof,
    TavZmdZR_ZFin,   TavZmdZR_Close,  TavZmdZR_ZAbort, TavZmdZR_ZSkip, TavZmdZR_ZRqinit,
};
constexpr int kStateCount = static_cast<int>(sizeof kHandlers / sizeof kHandlers[0]);

}  // namespace

int TavZmdZR_OnNotify(KupDpmMsg* msg) {
  if (bRxHeader == nullptr) {
    bRxHeader = static_cast<unsigned char*>(std::calloc(1, kRxHeaderSize));
    if (bRxHeader == nullptr) return 0;
  }
  const int state = TavZmdData.nStateSwitch;
  if (state < 0 || state >= kStateCount) {
    TavZmdData.nStateSwitch = ZR_ZABORT;
    return 0;
  }
  kHandlers[state](msg, bRxHeader);
  if (state == ZR_CLOSE) {
    std::free(bRxHeader);
    bRxHeader = nullptr;
  }
  return 0;
}

void TavZmdZR_Reset() {
  std::free(bRxHeader);
  bRxHeader = nullptr;
  zr::fUserCheck = 0;
  zr::lOffset = 0;
  zr::nPacketKind = 0;
  zr::fFrameChecked = 0;
  zr::fWritten = 0;
  zr::szOpenName[0] = '\0';
}
