// The progress display's caption and protocol texts for the running mode.
#include <cstring>

#include "framework/kupdpm.h"
#include "resources/resources.h"
#include "session/services.h"

namespace {

// Fills the display's caption and protocol fields for the running mode. The ZMODEM and XMODEM
// modes are looked up in a table that gives the direction and a string id, while the two YMODEM
// modes take their protocol name from literals.
struct ModeTexts {
  int mode;
  bool sending;        // caption 202 instead of 201
  win::UINT protocol;  // string id of the protocol text
};

constexpr ModeTexts kModeTexts[] = {
    {PRT_ZMODEM_R, false, IDS_PROTO_ZMODEM},         {PRT_ZMODEM_S, true, IDS_PROTO_ZMODEM},
    {PRT_XMODEM_SUM_R, false, IDS_PROTO_XMODEM_SUM}, {PRT_XMODEM_SUM_S, true, IDS_PROTO_XMODEM_SUM},
    {PRT_XMODEM_CRC_R, false, IDS_PROTO_XMODEM_CRC}, {PRT_XMODEM_CRC_S, true, IDS_PROTO_XMODEM_CRC},
    {PRT_XMODEM_1K_R, false, IDS_PROTO_XMODEM_1K},   {PRT_XMODEM_1K_S, true, IDS_PROTO_XMODEM_1K},
};

void CopyText(char* field, const char* text) {
  std::strncpy(field, text, kPathSize - 1);
  // strncpy writes no NUL when the text fills the space, so the last byte is set by hand.
  field[kPathSize - 1] = '\0';
}

}  // namespace

void TavZmdSetDispText() {
  TempBlockList blocks;
  char* recv = blocks.TakeAs<char>(kPathSize);
  char* send = blocks.TakeAs<char>(kPathSize);
  char* protocol = blocks.TakeAs<char>(kPathSize);
  // Without all three buffers nothing is changed, nCancelMsg included.
  if (!recv || !send || !protocol) return;
  const win::HINSTANCE module = TavZmdModule();
  win::LoadStringA(module, IDS_CAPTION_RECV, recv, kPathSize);
  win::LoadStringA(module, IDS_CAPTION_SEND, send, kPathSize);

  const int mode = TavZmdData.nPrtMode;
  if (mode == PRT_YMODEM) CopyText(TavZmdData.szProtocol, "YMODEM");
  if (mode == PRT_YMODEM_G) CopyText(TavZmdData.szProtocol, "YMODEM-G");
  for (const ModeTexts& t : kModeTexts) {
    // Each mode has one row, so at most one passes; a mode without a row leaves both fields to the
    // code above.
    if (t.mode != mode) continue;
    win::LoadStringA(module, t.protocol, protocol, kPathSize);
    CopyText(TavZmdData.szStatus, t.sending ? send : recv);
    CopyText(TavZmdData.szProtocol, protocol);
  }
  TavZmdData.nCancelMsg = kCancelMsg;
}
