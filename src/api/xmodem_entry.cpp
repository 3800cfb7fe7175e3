// The six XMODEM entry points. A receive asks for the file to write, creates
// the transfer window and sends its one start byte; a send asks for the file
// to read, measures it and creates the window, then waits for the receiver.
// The checksum and CRC send entries also accept a file that is already open
// in the record: that is how a ZMODEM send hands its file over to XMODEM.
#include <cstring>

#include "api/entry_points.h"
#include "host/port/port.h"
#include "window/transfer_window.h"
#include "xmodem/xmodem.h"

namespace {

int StartReceive(win::HWND hWndParent, const char* lpszDir, int nXOption, int mode,
                 unsigned char startByte) {
  if (TavZmdData.hWnd) return 0;
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
  TavZmdData.nXOption = nXOption;
  TavZmdData.nPrtMode = mode;
  if (!TavZmdSelectRecvFile(hWndParent, lpszDir, TavZmdXR_Incoming())) return 0;
  TavZmdInstallUpcalls();
  const int created = TavZmdCreateWindow(hWndParent);
  // What waited before our start byte is an earlier session's.
  tavhpt::DropWaiting();
  TavZmdSendCode(startByte);
  return created;
}

bool HoldsOpenFile() { return TavZmdData.hFile != 0 && TavZmdData.hFile != win::HFILE_ERROR; }

int StartSend(win::HWND hWndParent, const char* lpszDir, int mode, bool mayTakeOver) {
  if (TavZmdData.hWnd) return 0;
  if (!(mayTakeOver && HoldsOpenFile())) {
    std::memset(&TavZmdData, 0, sizeof TavZmdData);
    if (!TavZmdSelectSendFile(hWndParent, lpszDir)) return 0;
  }
  TavZmdData.nPrtMode = mode;
  const std::int64_t size = TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_END);
  if (size < 0 || size > kLargestFile) {
    // Not seekable, or longer than the record's count can hold: the sender
    // would take the file for empty (or short) and report it sent.
    win::_lclose(TavZmdData.hFile);
    TavZmdData.hFile = 0;
    return 0;
  }
  TavZmdData.lFileSize = static_cast<win::DWORD>(size);
  TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_BEGIN);
  TavZmdInstallUpcalls();
  return TavZmdCreateWindow(hWndParent);
}

}  // namespace

extern "C" {

int TavZmdXR_SUM(win::HWND hWndParent, const char* lpszDir, int nXOption) {
  return StartReceive(hWndParent, lpszDir, nXOption, PRT_XMODEM_SUM_R, NAK);
}

int TavZmdXR_CRC(win::HWND hWndParent, const char* lpszDir, int nXOption) {
  return StartReceive(hWndParent, lpszDir, nXOption, PRT_XMODEM_CRC_R, 'C');
}

int TavZmdXR_1K(win::HWND hWndParent, const char* lpszDir, int nXOption) {
  return StartReceive(hWndParent, lpszDir, nXOption, PRT_XMODEM_1K_R, 'C');
}

int TavZmdXS_SUM(win::HWND hWndParent, const char* lpszDir, int) {
  return StartSend(hWndParent, lpszDir, PRT_XMODEM_SUM_S, true);
}

int TavZmdXS_CRC(win::HWND hWndParent, const char* lpszDir, int) {
  return StartSend(hWndParent, lpszDir, PRT_XMODEM_CRC_S, true);
}

int TavZmdXS_1K(win::HWND hWndParent, const char* lpszDir, int) {
  return StartSend(hWndParent, lpszDir, PRT_XMODEM_1K_S, false);
}

}  // extern "C"
