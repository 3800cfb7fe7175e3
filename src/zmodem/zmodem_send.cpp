// The ZMODEM sender's dispatch and its short states (mode 2).
//
// Theory of operation: the sender sends one file per transfer and has no
// time-out of its own. Every notification first takes at most one header
// from the peer, whose type picks the next state (ZRINIT offers the file,
// or after ZEOF draws ZFIN; ZRPOS positions the file and starts the stream;
// ZFIN draws "OO"; ZCRC draws the file's CRC), then runs the handler of the
// state now in force. Every other type (ZACK, ZNAK, ZSKIP, ZABORT ...) is
// ignored, so the stream goes on untouched by acknowledgements. A handler
// that changes the state leaves the new state's work to the next
// notification; ZS_CLOSE posts WM_CLOSE and the window's destruction does
// the rest. The offer and the stream are in zs_stream.cpp.
//
// The recogniser only reports what it saw: the peer's cancel sequence
// closes the send; an XMODEM receiver's start byte before ZEOF ends the
// step with a request to hand the file over to XMODEM, which the window
// carries out once the step has returned ('G', a streaming receiver we do
// not serve, closes the send). Ends decided elsewhere come in through
// TavZmdZS_End; only this engine's files write its state.
#include "zmodem/zmodem_send.h"

#include <cstdlib>
#include <cstring>

#include "host/port/port.h"
#include "session/tavzmd_data.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zs_engine.h"

namespace {

// The part of a header image the handlers need: ZPAD ZDLE form type P0..P3.
constexpr int kZsHeaderSize = 8;
// Room for a header image as the recogniser fills it (a hex header's 21).
constexpr int kImageSize = 21;

// A receiver repeats its ZRINIT only after a time-out of its own (ten
// seconds in common receivers), and some send a second one at once, when
// our ZRQINIT crosses their first. A ZRINIT that comes within this time of
// our answer to the previous one (the offer, or ZFIN), in the same phase of
// the send, was sent before that answer reached the peer. Answering it
// again would offer the file twice (two ZRPOS, the second restarting the
// stream under the first) or send a second ZFIN that the peer takes for
// the start of our "OO".
constexpr win::DWORD kRepeatQuietMs = 2000;

void NoteAnswered() {
  zs.fAnswered = true;
  zs.dwAnsweredAt = win::GetTickCount();
  zs.dwAnsweredPhase = TavZmdData.wWork;
}

int ZrinitState() {
  if (zs.fAnswered && zs.dwAnsweredPhase == TavZmdData.wWork &&
      win::GetTickCount() - zs.dwAnsweredAt < kRepeatQuietMs) {
    return TavZmdData.nStateSwitch;  // a repeat sent before our answer arrived
  }
  return TavZmdData.wWork == kZsAfterEof ? ZS_ZRINIT_EOF : ZS_ZRINIT;
}

// ZSKIP is no reason to move: the sender waits where it is, but the
// transfer's outcome is settled here, whatever ends it later.
void NoteSkip() {
  if (TavZmdCurrentResult().outcome != TAVZMD_NONE) return;
  TavZmdRecordEnd(TAVZMD_SKIPPED);
  TavZmdCurrentResult().filesSkipped = 1;
}

void NoteZrpos() {
  if (zs.fSawZrpos) ++TavZmdCurrentResult().retries;
  zs.fSawZrpos = true;
}

}  // namespace

ZsEngine zs;

int TavZmdZS_Header(KupDpmMsg* msg, unsigned char* header) {
  if (win::LOWORD(static_cast<std::uintptr_t>(msg->lParam)) == 0) return HDR_NONE;
  unsigned char image[kImageSize];
  const int found = TavZmdGetHeader(image, msg);
  int& state = TavZmdData.nStateSwitch;
  if (found == HDR_PEER_CANCEL || found == HDR_XMODEM_G) state = ZS_CLOSE;
  if (found != HDR_GOT) return found;
  switch (image[3]) {
    case ZRINIT:
      TavZmdZS_SetEscapeAll(image);
      state = ZrinitState();
      break;
    case ZFIN:
      state = ZS_ZFIN;
      break;
    case ZRPOS:
      NoteZrpos();
      state = ZS_ZRPOS;
      break;
    case ZCRC:
      state = ZS_ZCRC;
      break;
    case ZSKIP:
      NoteSkip();
      break;
    default:
      break;
  }
  std::memcpy(header, image, kZsHeaderSize);
  return found;
}

ZsStep TavZmdZS_OnNotify(KupDpmMsg* msg) {
  // Every notification that reaches the sender may be the one the stream
  // asked for: its own request for the next step may be posted again.
  zs.fStepPosted = false;
  if (!zs.bZsHeader) {
    zs.bZsHeader = static_cast<unsigned char*>(std::calloc(1, kZsHeaderSize));
    // Without it no header can be kept; the next notification tries again.
    if (!zs.bZsHeader) return kZsStepDone;
  }
  const int found = TavZmdZS_Header(msg, zs.bZsHeader);
  if (found == HDR_XMODEM_NAK || found == HDR_XMODEM_C) {
    TavZmdRecordEnd(TAVZMD_HANDED_OVER);
    return found == HDR_XMODEM_NAK ? kZsHandOverNak : kZsHandOverC;
  }
  switch (TavZmdData.nStateSwitch) {
    case ZS_ZRINIT:
      TavZmdZS_ZRinit();
      NoteAnswered();
      break;
    case ZS_ZRPOS:
      TavZmdZS_ZRpos(msg, zs.bZsHeader);
      break;
    case ZS_ZDATA:
      TavZmdState_3S();
      break;
    case ZS_ZRINIT_EOF:
      TavZmdZS_ZRinitEof();
      NoteAnswered();
      break;
    case ZS_ZFIN:
      TavZmdZS_ZFin();
      break;
    case ZS_CLOSE:
      TavZmdZS_Close(msg);
      std::free(zs.bZsHeader);
      zs.bZsHeader = nullptr;
      break;
    case ZS_ZCRC:
      TavZmdZS_ZCrc(msg, zs.bZsHeader);
      break;
    default:
      break;
  }
  return kZsStepDone;
}

void TavZmdZS_End(int outcome) {
  TavZmdRecordEnd(outcome);
  if (outcome == TAVZMD_CARRIER_LOST) {
    win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
  } else {
    TavZmdData.nStateSwitch = ZS_CLOSE;
  }
}

void TavZmdZS_Reset() {
  std::free(zs.bZsHeader);
  zs = ZsEngine{};
}

// One file per transfer: the receiver's request for the next one is
// answered with the end of the session.
void TavZmdZS_ZRinitEof() {
  TavZmdSendHeader(ZHEX, ZFIN, nullptr);
  TavZmdData.nStateSwitch = ZS_IDLE;
}

// The peer's ZFIN ends the session. Only a file whose ZEOF went out counts
// as sent; a peer that ends the session before that refused the file.
void TavZmdZS_ZFin() {
  const unsigned char over = 'O';
  tavhpt::SendBytes(&over, 1);
  tavhpt::SendBytes(&over, 1);
  if (TavZmdData.wWork == kZsAfterEof) {
    if (TavZmdCurrentResult().outcome == TAVZMD_NONE) TavZmdCurrentResult().filesDone = 1;
    TavZmdRecordEnd(TAVZMD_COMPLETED);
  } else {
    TavZmdRecordEnd(TAVZMD_REFUSED);
  }
  TavZmdData.nStateSwitch = ZS_CLOSE;
}

// Reached after "OO", the user's cancel (which records its reason) or the
// peer's cancel sequence (which the recogniser cannot record).
void TavZmdZS_Close(KupDpmMsg* msg) {
  TavZmdRecordEnd(TAVZMD_PEER_CANCELLED);
  TavZmdData.nStateSwitch = ZS_IDLE;
  win::PostMessageA(msg->hWnd, win::WM_CLOSE, 0, 0);
}

// The whole file's CRC-32, complemented as the published protocol carries
// it; the request's own bytes are not used.
void TavZmdZS_ZCrc(KupDpmMsg*, unsigned char*) {
  const std::uint32_t crc = ~TavZmdCrc32(TavZmdData.hFile);
  unsigned char bytes[4];
  TavZmdLongToBytes(crc, bytes);
  TavZmdSendHeader(ZHEX, ZCRC, bytes);
  TavZmdData.nStateSwitch = ZS_IDLE;
}
