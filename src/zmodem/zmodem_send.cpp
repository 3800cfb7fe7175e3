// The ZMODEM sender's dispatch and its short states (PRT_ZMODEM_S).
//
// Theory of operation: the sender sends one file per transfer. Every
// notification first takes at most one header from the peer, whose type
// picks the next state (ZRINIT offers the file, or after ZEOF draws ZFIN;
// ZRPOS positions the file and starts the stream; ZFIN draws "OO"; ZCRC
// draws the file's CRC; ZSKIP draws ZFIN; ZABORT ends the send as refused),
// then runs the handler of the state now in force. ZACK only paces the
// stream after an error (zs_stream.cpp); the rest is ignored. A handler
// that changes the state leaves the new state's work to the next
// notification; ZS_CLOSE posts WM_CLOSE and the window's destruction does
// the rest. The offer and the stream are in zs_stream.cpp.
//
// The offer, ZEOF and ZFIN each wait on an answer: ZNAK, or no answer
// within kZsAnswerMs, sends the header again, a bounded number of times.
// A ZRPOS counts only once the file was offered (one left on the line by
// an earlier receiver is stale), and the file counts as sent only when the
// receiver answered ZEOF at the file's length with ZRINIT; what is lost
// after that (its ZFIN, the line) does not undo it.
//
// A cancel of ours (the user's, a time-out, a failed read) drops what
// waits unsent, puts the cancel sequence on the line and closes once it
// has left, or after kZsCancelDrainMs.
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
#include "host/progress/progress.h"
#include "session/services.h"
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

// A receiver answers a header at once; common receivers repeat their own
// after ten seconds, so waiting as long before sending ours again never
// crosses a repeat of theirs on a line that merely is slow.
constexpr win::DWORD kZsAnswerMs = 10000;
// Re-sends of the offer or ZEOF: with the wait after the last, a silent
// receiver is given up on after a minute, the common receivers' own limit.
constexpr int kZsHeaderResends = 5;
// ZFIN goes once more (our first may be what was lost); a second silence
// means the receiver has ended, its ZFIN lost.
constexpr int kZsFinResends = 1;
// The cancel sequence has this long to leave the port before the window
// goes: its 18 bytes take under 0.1 s even at 2400 bits/s, so only a line
// that takes nothing (flow-controlled off) waits it out, and the caller
// still ends promptly.
constexpr win::DWORD kZsCancelDrainMs = 1500;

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
  return TavZmdData.wWork == kZsAfterEof || zs.nPhase == kZsPhaseSkipped ? ZS_ZRINIT_EOF
                                                                         : ZS_ZRINIT;
}

// The only file skipped: the session ends with the ZFIN exchange, and the
// outcome is settled here, whatever ends it later. In a batch the next
// ZRINIT brings the next file, and the outcome waits for the last.
int Skip() {
  if (zs.fBatch) {
    TavZmdCurrentResult().filesSkipped += 1;
  } else if (TavZmdCurrentResult().outcome == TAVZMD_NONE) {
    TavZmdRecordEnd(TAVZMD_SKIPPED);
    TavZmdCurrentResult().filesSkipped = 1;
  }
  // A skip after ZEOF leaves the stream's end as counted.
  if (zs.nPhase == kZsPhaseEofSent) zs.fStreamCounted = true;
  zs.nPhase = kZsPhaseSkipped;
  return ZS_ZRINIT_EOF;
}

int Refuse() {
  TavZmdRecordEnd(TAVZMD_REFUSED);
  TavZmdCurrentResult().filesRefused += 1;
  return ZS_CLOSE;
}

// The end of a batch: completed when a file went, skipped when the
// receiver skipped them all.
void SettleBatch() {
  const TavZmdResult& r = TavZmdCurrentResult();
  if (r.filesDone > 0) return TavZmdRecordEnd(TAVZMD_COMPLETED);
  TavZmdRecordEnd(r.filesSkipped > 0 ? TAVZMD_SKIPPED : TAVZMD_REFUSED);
}

// Between the offer and the end's acknowledgement the receiver speaks of
// this file; before or after, its positions and refusals are stale.
bool FileOpen() { return zs.nPhase == kZsPhaseOffered || zs.nPhase == kZsPhaseEofSent; }

// False when the receiver has asked too often without getting further.
bool NoteZrpos(const unsigned char* image) {
  std::uint32_t position = 0;
  TavZmdBytesToLong(&position, image + 4);
  zs.fErrorRestart = zs.fSawZrpos;
  if (zs.fSawZrpos) {
    ++TavZmdCurrentResult().retries;
    zs.nNoProgress = position > zs.dwLastAsked ? 0 : zs.nNoProgress + 1;
  }
  zs.fSawZrpos = true;
  zs.dwLastAsked = position;
  return zs.nNoProgress < kZsNoProgressLimit;
}

// An XMODEM receiver's start byte ends the ZMODEM send (NAK and "C" hand
// it over, "G" ends it). Before the receiver has said anything in ZMODEM
// one is enough. After, one can be line damage (an XON with one bit
// flipped reads as NAK), while a real XMODEM receiver repeats its start
// byte: it counts when it comes again with no ZMODEM header between.
int StartByteHeard(int found) {
  if (found == HDR_GOT) {
    zs.fHeardZmodem = true;
    zs.nStartByte = HDR_NONE;
    return found;
  }
  if (found != HDR_XMODEM_NAK && found != HDR_XMODEM_C && found != HDR_XMODEM_G) return found;
  if (!zs.fHeardZmodem || zs.nStartByte == found) return found;
  zs.nStartByte = found;
  return HDR_NONE;
}

}  // namespace

ZsEngine zs;

int TavZmdZS_Header(KupDpmMsg* msg, unsigned char* header) {
  // The end is decided: nothing the peer says now changes it.
  if (TavZmdData.nStateSwitch == ZS_CLOSE) return HDR_NONE;
  if (win::LOWORD(static_cast<std::uintptr_t>(msg->lParam)) == 0) return HDR_NONE;
  unsigned char image[kImageSize];
  const int found = StartByteHeard(TavZmdGetHeader(image, msg));
  int& state = TavZmdData.nStateSwitch;
  if (found == HDR_PEER_CANCEL || found == HDR_XMODEM_G) state = ZS_CLOSE;
  if (found != HDR_GOT) return found;
  switch (image[3]) {
    case ZRINIT:
      TavZmdZS_SetFraming(image);
      TavZmdZS_SetWindow(image);
      state = ZrinitState();
      break;
    case ZFIN:
      state = ZS_ZFIN;
      break;
    case ZRPOS:
      if (!FileOpen() || TavZmdZS_StaleZrpos(image)) break;
      if (NoteZrpos(image)) {
        state = ZS_ZRPOS;
      } else {
        TavZmdZS_Cancel(TAVZMD_FAILED);
      }
      break;
    case ZCRC:
      state = ZS_ZCRC;
      break;
    case ZSKIP:
      if (FileOpen()) state = Skip();
      break;
    case ZABORT:
      if (FileOpen()) state = Refuse();
      break;
    case ZACK:
      if (state == ZS_ZDATA) TavZmdZS_ZAck(image);
      break;
    case ZNAK:
      if (zs.nAwait != kZsAwaitNone) state = ZS_RESEND;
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
  if (TavZmdData.nStateSwitch == ZS_IDLE && zs.nAwait != kZsAwaitNone &&
      win::GetTickCount() - zs.dwSentAt >= kZsAnswerMs) {
    TavZmdData.nStateSwitch = ZS_RESEND;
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
      if (TavZmdZS_Close(msg)) {
        std::free(zs.bZsHeader);
        zs.bZsHeader = nullptr;
      }
      break;
    case ZS_ZCRC:
      TavZmdZS_ZCrc(msg, zs.bZsHeader);
      break;
    case ZS_RESEND:
      TavZmdZS_Resend();
      break;
    default:
      break;
  }
  return kZsStepDone;
}

void TavZmdZS_End(int outcome) {
  if (outcome == TAVZMD_CANCELLED) return TavZmdZS_Cancel(outcome);
  TavZmdRecordEnd(outcome);
  if (outcome == TAVZMD_CARRIER_LOST) {
    win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
  } else {
    TavZmdData.nStateSwitch = ZS_CLOSE;
  }
}

void TavZmdZS_Reset() {
  TavZmdZS_CountCutStream(nullptr);
  std::free(zs.bZsHeader);
  zs = ZsEngine{};
}

void TavZmdZS_Await(ZsAwait what) {
  zs.nAwait = what;
  zs.dwSentAt = win::GetTickCount();
  zs.nResends = 0;
}

// One file per transfer: the receiver's request for the next one is
// answered with the end of the session. A ZRINIT after this file's ZEOF
// (wWork says one went out, always at the file's length) says the receiver
// has the whole file: it answers only a ZEOF at its own position so, even
// where a late ZRPOS of its took that ZEOF back.
void TavZmdZS_ZRinitEof() {
  const bool eofSent = TavZmdData.wWork == kZsAfterEof;
  if ((zs.nPhase == kZsPhaseEofSent || zs.nPhase == kZsPhaseOffered) && eofSent) {
    zs.nPhase = kZsPhaseSent;
    if (zs.fBatch) {
      TavZmdCurrentResult().filesDone += 1;
    } else {
      if (TavZmdCurrentResult().outcome == TAVZMD_NONE) TavZmdCurrentResult().filesDone = 1;
      TavZmdRecordEnd(TAVZMD_COMPLETED);
    }
  }
  if (zs.fBatch && TavZmdZS_NextFile()) {
    TavZmdShowSendPlace(static_cast<unsigned>(zs.batch.size()) + 1, zs.llBatchTotal);
    lemcmn::NewFile(TavZmdData.hProgress, TavZmdData.szStatus, TavZmdData.szFilePath,
                    TavZmdData.szProtocol, 0, 0);
    return TavZmdZS_ZRinit();
  }
  if (zs.fBatch) SettleBatch();
  TavZmdSendHeader(ZHEX, ZFIN, nullptr);
  TavZmdZS_Await(kZsAwaitFin);
  TavZmdData.nStateSwitch = ZS_IDLE;
}

// The peer's ZFIN ends the session. A peer that ends it before it
// acknowledged the file's end refused the file.
void TavZmdZS_ZFin() {
  const unsigned char over = 'O';
  tavhpt::SendBytes(&over, 1);
  tavhpt::SendBytes(&over, 1);
  TavZmdRecordEnd(TAVZMD_REFUSED);
  zs.nAwait = kZsAwaitNone;
  TavZmdData.nStateSwitch = ZS_CLOSE;
}

void TavZmdZS_Resend() {
  TavZmdData.nStateSwitch = ZS_IDLE;
  const int resends = zs.nResends + 1;
  if (zs.nAwait == kZsAwaitFin && resends > kZsFinResends) {
    // The file's fate was settled before ZFIN (sent, or skipped).
    TavZmdRecordEnd(TAVZMD_TIMED_OUT);
    TavZmdData.nStateSwitch = ZS_CLOSE;
    return;
  }
  if (resends > kZsHeaderResends) return TavZmdZS_Cancel(TAVZMD_TIMED_OUT);
  ++TavZmdCurrentResult().retries;
  switch (zs.nAwait) {
    case kZsAwaitOffer:
      TavZmdZS_ZRinit();
      break;
    case kZsAwaitEof:
      TavZmdZS_SendEof(zs.lEofAt);
      break;
    case kZsAwaitFin:
      TavZmdSendHeader(ZHEX, ZFIN, nullptr);
      TavZmdZS_Await(kZsAwaitFin);
      break;
    default:
      return;
  }
  zs.nResends = resends;
}

void TavZmdZS_Cancel(int outcome) {
  const std::int64_t dropped = tavhpt::DropUnsent();
  TavZmdZS_CountCutStream(&dropped);
  TavZmdSendCancel();
  TavZmdRecordEnd(outcome);
  zs.fDraining = true;
  zs.dwDrainSince = win::GetTickCount();
  TavZmdData.nStateSwitch = ZS_CLOSE;
}

// Reached after "OO", a cancel of ours (which records its reason) or the
// peer's cancel sequence (which the recogniser cannot record).
bool TavZmdZS_Close(KupDpmMsg* msg) {
  win::DWORD unsent = 0;
  if (zs.fDraining && tavhpt::QueueSize(&unsent, tavhpt::KND_TAVHPT_SENDQUE) && unsent > 0 &&
      win::GetTickCount() - zs.dwDrainSince < kZsCancelDrainMs) {
    return false;
  }
  TavZmdRecordEnd(TAVZMD_PEER_CANCELLED);
  TavZmdData.nStateSwitch = ZS_IDLE;
  win::PostMessageA(msg->hWnd, win::WM_CLOSE, 0, 0);
  return true;
}

// A request for 0 bytes gets the whole file's CRC-32 in this library's own
// form; ours: a request for N bytes gets the published protocol's CRC-32 of
// the file's first N (all of a shorter file), as a receiver that would
// resume N local bytes asks it.
void TavZmdZS_ZCrc(KupDpmMsg*, unsigned char* bZsHeader) {
  std::uint32_t asked = 0;
  TavZmdBytesToLong(&asked, bZsHeader + 4);
  std::uint32_t crc = 0;
  if (asked == 0) {
    crc = ~TavZmdCrc32(TavZmdData.hFile);
  } else {
    const std::int64_t length = asked < TavZmdData.lFileSize ? asked : TavZmdData.lFileSize;
    if (!TavZmdPrefixCrc32(TavZmdData.hFile, length, &crc)) crc = ~TavZmdCrc32(TavZmdData.hFile);
    TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_BEGIN);
  }
  unsigned char bytes[4];
  TavZmdLongToBytes(crc, bytes);
  TavZmdSendHeader(ZHEX, ZCRC, bytes);
  TavZmdData.nStateSwitch = ZS_IDLE;
  // The receiver answered the offer with this request: the answer proper
  // (ZRPOS, ZSKIP) is due only from now on.
  if (zs.nAwait != kZsAwaitNone) zs.dwSentAt = win::GetTickCount();
}
