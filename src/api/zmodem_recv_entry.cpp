// The ZMODEM receive entry point, the receive directory shared with the
// send entry point, and the optional check that the peer really started a
// ZMODEM session, which hands an unexpected byte back to the caller through
// the dummy message.
#include <cstdio>
#include <cstring>

#include "api/entry_points.h"
#include "framework/kupdpm.h"
#include "host/base/base.h"
#include "host/port/port.h"
#include "window/transfer_window.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zmodem_receive.h"

namespace {

// The ZRINIT time-out: the sender answers a ZRINIT at once; ten seconds
// cover a slow line and a peer that has to start first.
constexpr int kZrinitSec = 10;
// The auto-start check looks at three bytes: form letter, an optional
// second byte of the form, the first digit of the frame type.
constexpr win::DWORD kAutoCheckBytes = 3;

// Set only by TvaZmdSetDumMes; outlives transfers.
unsigned nDumMes = 0;

void PostDummy(win::HWND hWndParent, int byte) {
  win::PostMessageA(hWndParent, nDumMes, static_cast<win::WPARAM>(byte), 0);
}

}  // namespace

void TavZmdSettleDir(const char* lpszDir) {
  const char* dir = lpszDir && lpszDir[0] ? lpszDir : kupdll::DefaultReceiveDir();
  TempBlockList blocks;
  char* settled = blocks.TakeAs<char>(kPathSize);
  if (!settled) return;
  // A directory too long for the record is cut, never written past it.
  std::snprintf(settled, kPathSize - 1, "%s", dir);
  const std::size_t length = std::strlen(settled);
  if (length > 0 && !win::EndsWithPathSeparator(settled)) {
    const char separator[] = {win::kPathSeparator, '\0'};
    std::strcat(settled, separator);
  }
  std::strcpy(TavZmdData.szDir, settled);
  std::strcpy(TavZmdData.szWorkPath, settled);
}

int TavZmdAutoCheck(win::HWND hWndParent) {
  win::DWORD waiting = 0;
  if (tavhpt::QueueSize(&waiting, tavhpt::KND_TAVHPT_RECVQUE) == 0 || waiting < kAutoCheckBytes) {
    return 0;
  }
  const int c = tavhpt::ReadByte();
  if (c == ZBIN || c == ZHEX || c == ZBIN32) {
    if (c == ZHEX) tavhpt::ReadByte();
    const int d = tavhpt::ReadByte();
    if (d == '0') return 1;
    PostDummy(hWndParent, d);
    return 0;
  }
  if (c != CAN) PostDummy(hWndParent, c);
  return 0;
}

extern "C" {

int TavZmdZMODEM_R(win::HWND hWndParent, const char* lpszDir, int nZOption, int fAutoChk) {
  if (TavZmdData.hWnd) return 0;
  if (fAutoChk == 1 && TavZmdAutoCheck(hWndParent) == 0) return 0;
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
  TavZmdData.nPrtMode = PRT_ZMODEM_R;
  TavZmdData.nZOption = nZOption;
  TavZmdSettleDir(lpszDir);
  TavZmdInstallUpcalls();
  const int created = TavZmdCreateWindow(hWndParent);
  // ZF1 0x0C, ZF0 CANFDX | CANOVIO | CANBRK and the options' flags, buffer
  // size 0 (stream freely).
  unsigned char bytes[4] = {0x00, 0x00, 0x0C, TavZmdZR_Capabilities()};
  // What waited before our ZRINIT is an earlier session's, unless the
  // auto-start check found the sender's request in it.
  if (fAutoChk != 1) tavhpt::DropWaiting();
  TavZmdSendHeader(ZHEX, ZRINIT, bytes);
  // Without a window there is nothing for the timer to reach.
  if (created) TavZmdSetTimeOut(kZrinitSec, kZrinitTimer);
  if (created && fAutoChk == 1 && TavZmdAnswerGraceMs() > 0) {
    TavZmdZR_AwaitAnswer(TavZmdAnswerGraceMs());
  }
  return created;
}

unsigned TvaZmdSetDumMes(unsigned nMsg) {
  nDumMes = nMsg;
  return nMsg;
}

}  // extern "C"
