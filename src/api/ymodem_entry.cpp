// The YMODEM entry points of ours. A receive settles its directory, makes
// the transfer window and asks for block 0 ("C", or "G" for YMODEM-g); a
// send opens the first of its files and waits for the receiver's ask. Both
// run on the XMODEM machinery of the transfer window (xmodem/ymodem.h).
#include <cstring>

#include "api/entry_points.h"
#include "host/port/port.h"
#include "resources/resources.h"
#include "window/transfer_window.h"
#include "xmodem/ymodem.h"

namespace {

// The caption, which the display texts of PRT_YMODEM and PRT_YMODEM_G leave as it is.
void LoadCaption(win::UINT id) {
  win::LoadStringA(TavZmdModule(), id, TavZmdData.szStatus, kPathSize);
}

int StartReceive(win::HWND hWndParent, const char* lpszDir, int nZOption, bool streaming) {
  // Without a parent window there is none to own the transfer's: refused,
  // as the other entry points refuse it.
  if (TavZmdData.hWnd || !hWndParent) return 0;
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
  TavZmdData.nPrtMode = streaming ? PRT_YMODEM_G : PRT_YMODEM;
  TavZmdData.nZOption = nZOption;
  TavZmdSettleDir(lpszDir);
  LoadCaption(IDS_CAPTION_RECV);
  TavZmdInstallUpcalls();
  const int created = TavZmdCreateWindow(hWndParent);
  if (!created) return 0;
  TavZmdXR_BeginBatch(streaming);
  // What waited before our start byte is an earlier session's.
  tavhpt::DropWaiting();
  TavZmdSendCode(streaming ? 'G' : 'C');
  return created;
}

}  // namespace

extern "C" {

int TavZmdYR(win::HWND hWndParent, const char* lpszDir, int nZOption) {
  return StartReceive(hWndParent, lpszDir, nZOption, false);
}

int TavZmdYR_G(win::HWND hWndParent, const char* lpszDir, int nZOption) {
  return StartReceive(hWndParent, lpszDir, nZOption, true);
}

int TavZmdYS(win::HWND hWndParent, const char* const* paths, int count) {
  if (TavZmdData.hWnd || paths == nullptr || count <= 0 || paths[0] == nullptr) return 0;
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
  const win::HFILE first = TavZmdOpenBatchFile(paths[0]);
  if (first == 0) return 0;
  TavZmdData.hFile = first;
  std::strcpy(TavZmdData.szFilePath, paths[0]);
  TavZmdData.lFileSize = static_cast<win::DWORD>(TavZmdFileSeek(first, 0, win::FILE_END));
  TavZmdFileSeek(first, 0, win::FILE_BEGIN);
  TavZmdData.nPrtMode = PRT_YMODEM;
  LoadCaption(IDS_CAPTION_SEND);
  TavZmdInstallUpcalls();
  TavZmdYS_Begin(paths + 1, count - 1);
  const int created = TavZmdCreateWindow(hWndParent);
  if (!created) TavZmdYS_Reset();
  return created;
}

}  // extern "C"
