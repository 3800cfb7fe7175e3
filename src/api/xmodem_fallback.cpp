// The hand-over of a ZMODEM send to XMODEM: the peer answered our ZMODEM
// offer like an XMODEM receiver (NAK or "C"). The ZMODEM transfer is closed
// for good (its window's destruction hands the port back and clears the
// record), then the same file is opened again and sent by the XMODEM entry
// point that fits the receiver's start byte. Also the filling in of the
// upcall table, through which the layers below reach this one.
#include <cstring>

#include "api/entry_points.h"
#include "session/upcalls.h"
#include "window/transfer_window.h"

namespace {

void HandOverToXmodem(win::HWND zmodemWindow, unsigned char startByte) {
  char path[kFilePathSize];
  std::memcpy(path, TavZmdData.szFilePath, sizeof path);
  TavZmdRecordEnd(TAVZMD_HANDED_OVER);
  win::SendMessageA(zmodemWindow, win::WM_CLOSE, 0, 0);

  std::memcpy(TavZmdData.szFilePath, path, sizeof path);
  win::OFSTRUCT of{};
  TavZmdData.hFile = win::OpenFile(TavZmdData.szFilePath, &of, win::OF_READ);
  if (startByte == NAK) {
    TavZmdXS_SUM(nullptr, "", 0);
  } else {
    TavZmdXS_CRC(nullptr, "", 0);
  }
}

}  // namespace

void TavZmdInstallUpcalls() {
  TavZmdUpcalls& up = TavZmdUp();
  up.askExistingFile = tavcmn::AskExistingFile;
  up.handOverToXmodem = HandOverToXmodem;
}
