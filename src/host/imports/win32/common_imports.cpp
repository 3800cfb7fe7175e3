// The common library as the transfer library calls it on Windows: both
// operations go to TAVCMN32.DLL's exports of the same number, which the
// import library made from tavcmn32.def binds by ordinal.
#include "host/common/common.h"
#include "host/common/win32/tavcmn32.h"
#include "window/transfer_window.h"

namespace tavcmn {

// The room check takes a drive number: the destination's drive letter less
// 0x40, so that 'A' gives 1; a path without a drive letter (a relative or
// network path) is measured on the current drive, 0.
int RoomCheck(const char* destinationPath, win::DWORD bytes) {
  if (!destinationPath) return 0;
  int drive = 0;
  const auto first = static_cast<unsigned char>(destinationPath[0]);
  const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  if (letter && destinationPath[1] == ':') drive = (first & ~0x20) - 0x40;
  return TavCmnRoomCheck(drive, bytes);
}

int AskExistingFile(win::HWND owner) { return TavCmnAskExistingFile(owner); }

}  // namespace tavcmn
