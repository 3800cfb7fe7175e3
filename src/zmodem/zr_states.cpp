// The receiver's short states: waiting for a header and the one-step
// answers (ZSINIT, ZEOF, ZFIN, close, ZABORT, ZSKIP, ZRQINIT), and ZR_OVER,
// which takes the sender's "OO" after our ZFIN. Every answer is a hex header;
// every state but ZR_ZFIN and ZR_CLOSE goes back to ZR_HEADER once it has
// answered.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/port/port.h"
#include "session/services.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zr_engine.h"

namespace {

// The published attention string of a ZSINIT is at most 32 bytes; the
// subpacket gets the room of an ordinary data subpacket.
constexpr int kZsinitRoom = 1024;
// A sender's "OO" follows our ZFIN at once: after this long, it is not coming.
constexpr win::DWORD kOverWaitMs = 500;

std::uint32_t HeaderPosition(const unsigned char* bRxHeader) {
  std::uint32_t position = 0;
  TavZmdBytesToLong(&position, bRxHeader + 4);
  return position;
}

}  // namespace

unsigned char TavZmdZR_Capabilities() {
  const unsigned options = TavZmdOptions();
  unsigned char zf0 = 0x07;
  if ((options & TAVZMD_OPT_CRC32) != 0) zf0 |= CANFC32;
  if ((options & TAVZMD_OPT_ESCAPE_ALL) != 0) zf0 |= ESCCTL;
  return zf0;
}

// Buffer size 0 (stream freely), ZF0 CANFDX | CANOVIO | CANBRK. The answer
// to ZEOF carries them too: a ZRINIT without them tells the sender this side
// is half duplex, and senders that cannot work half duplex end the session
// there.
void TavZmdZR_SendZrinit() {
  unsigned char bytes[4] = {0x00, 0x00, 0x00, TavZmdZR_Capabilities()};
  TavZmdSendHeader(ZHEX, ZRINIT, bytes);
}

void TavZmdZR_SendPosition(unsigned char type, std::uint32_t position) {
  unsigned char bytes[4];
  TavZmdLongToBytes(position, bytes);
  TavZmdSendHeader(ZHEX, type, bytes);
}

void TavZmdZR_Header(KupDpmMsg* msg, unsigned char* bRxHeader) {
  if (win::LOWORD(static_cast<std::uintptr_t>(msg->lParam)) == 0) return;
  unsigned char image[21];
  const int found = TavZmdGetHeaderOrDamage(image, msg);
  int& state = TavZmdData.nStateSwitch;
  if (found == HDR_PEER_CANCEL || found == HDR_GOT) TavZmdZR_Answered();
  if (found == HDR_PEER_CANCEL) return TavZmdZR_PeerCancelled();
  if (found == HDR_DAMAGED) {
    // In an auto-start's grace, damage is most likely more text: no word
    // goes to what may be no sender at all.
    if (zr.fAwaitingAnswer) return;
    if (TavZmdZR_Error()) return;
    if (zr.nCrcAsk == 1) return TavZmdZR_CrcUnanswered();
    // With a file open, ZRPOS at our position brings what is needed whatever
    // the header was; a ZNAK there draws the damaged header again, and
    // some senders answer it with the same damage for ever.
    if (TavZmdData.hFile != 0) {
      TavZmdZR_SendPosition(ZRPOS, zr.lOffset);
    } else {
      TavZmdSendHeader(ZHEX, ZNAK, nullptr);
    }
    TavZmdCurrentResult().retries += 1;
    return;
  }
  if (found != HDR_GOT) return;
  zr.nSilentExpiries = 0;
  // While the local bytes are being checked no data is wanted yet.
  const bool checking = zr.nCrcAsk == 1;
  if (checking && (image[3] == ZDATA || image[3] == ZEOF)) return;
  switch (image[3]) {
    case ZRQINIT:
      state = ZR_ZRQINIT;
      break;
    case ZSINIT:
      state = ZR_ZSINIT;
      break;
    case ZFILE:
      state = ZR_ZFILE;
      break;
    case ZNAK: {
      unsigned char last[4];
      TavZmdSendHeader(ZRESEND, 0, last);
      break;
    }
    case ZFIN:
      state = ZR_ZFIN;
      break;
    case ZDATA:
      // With no file open it belongs to a file already ended or skipped
      // (resent on a request that crossed its end): a request for it would
      // be taken for the next file's start.
      if (TavZmdData.hFile == 0) break;
      zr.fFrameChecked = 0;
      state = ZR_ZDATA;
      break;
    case ZEOF:
      state = ZR_ZEOF;
      break;
    case ZCRC:
      // The answer to our request goes on settling the file; any other
      // ZCRC is answered with ZSKIP.
      if (checking) zr.nCrcAsk = 2;
      state = checking ? ZR_ZFILE : ZR_ZSKIP;
      break;
    case ZCOMMAND:
      // This receiver runs no commands: the sender hears so at once (the
      // cancel sequence) instead of repeating its command into silence.
      TavZmdRecordEnd(TAVZMD_REFUSED);
      TavZmdSendCancel();
      state = ZR_CLOSE;
      break;
    default:
      break;
  }
  std::memcpy(bRxHeader, image, 8);
}

void TavZmdZR_ZSinit(KupDpmMsg* msg, unsigned char*) {
  unsigned char data[kZsinitRoom];
  int kind = 0;
  const int result = TavZmdDataSub(data, kZsinitRoom, msg, &kind);
  if (result == SUB_INCOMPLETE) return;
  if (result == SUB_PEER_CANCEL) return TavZmdZR_PeerCancelled();
  if (result < 0 && TavZmdZR_Error()) return;
  // The sender's options in it ask nothing of a receiver that sends only
  // hex headers; the answer confirms it, or asks for it again.
  TavZmdSendHeader(ZHEX, result < 0 ? ZNAK : ZACK, nullptr);
  TavZmdData.nStateSwitch = ZR_HEADER;
}

void TavZmdZR_ZEof(KupDpmMsg*, unsigned char* bRxHeader) {
  TavZmdData.nStateSwitch = ZR_HEADER;
  // The end of a file already ended or skipped: the sender is told to go on.
  if (TavZmdData.hFile == 0) return TavZmdZR_SendZrinit();
  if (HeaderPosition(bRxHeader) != zr.lOffset) {
    // The sender believes it sent more (or less) than arrived: ask again
    // from the first byte not yet written.
    if (TavZmdZR_Error()) return;
    TavZmdZR_SendPosition(ZRPOS, zr.lOffset);
    TavZmdCurrentResult().retries += 1;
    return;
  }
  // An end short of the size the offer announced is a file that changed
  // under its sender, or a sender that gave up on it: the bytes that came
  // are kept, but the file was not received, and the transfer says so
  // whatever follows. The sender is told to go on with the next file.
  const bool endedShort = zr.incoming.fSizeGiven && zr.lOffset < TavZmdData.lFileSize;
  if (endedShort) {
    // What came stays in the partial file, never under the final name.
    TavZmdZR_LeavePart();
    TavZmdRecordEnd(TAVZMD_FAILED);
    TavZmdCurrentResult().reason = TAVZMD_REASON_ENDED_SHORT;
    TavZmdNoteUntaken(zr.szOpenName, TAVZMD_REASON_ENDED_SHORT);
  } else {
    const int error = TavZmdFinishIncoming(&zr.incoming);
    // A file that could not be stored was not received, however well the
    // line did, and the sender must not take our ZRINIT for its receipt.
    if (error != 0) {
      zr.szOpenName[0] = '\0';
      zr.fWritten = 0;
      return TavZmdZR_FileError(error);
    }
    TavZmdCurrentResult().filesDone += 1;
  }
  zr.szOpenName[0] = '\0';
  zr.fWritten = 0;
  zr.nErrors = 0;
  TavZmdZR_SendZrinit();
}

void TavZmdZR_ZFin(KupDpmMsg*, unsigned char*) {
  // A file still open was never ended by its ZEOF: the sender gave up on it.
  TavZmdRecordEnd(TavZmdData.hFile != 0 ? TAVZMD_PEER_CANCELLED : TAVZMD_COMPLETED);
  TavZmdSendHeader(ZHEX, ZFIN, nullptr);
  zr.dwFinAt = win::GetTickCount();
  zr.nOverTaken = 0;
  TavZmdData.nStateSwitch = ZR_OVER;
}

// The sender's "OO" after our ZFIN is the transfer's last word, not text for
// whatever reads the line next (a shell, a terminal): it is taken here. A
// sender answers ZFIN at once, so one that has said nothing else after
// kOverWaitMs has nothing more to say; any other byte is not ours.
void TavZmdZR_Over(KupDpmMsg* msg, unsigned char* bRxHeader) {
  const unsigned char* data = nullptr;
  const win::DWORD waiting = tavhpt::PeekBytes(&data);
  win::DWORD taken = 0;
  while (taken < waiting && zr.nOverTaken < 2 && data[taken] == 'O') {
    ++taken;
    ++zr.nOverTaken;
  }
  tavhpt::SkipBytes(taken);
  const bool otherByte = taken < waiting && zr.nOverTaken < 2;
  if (zr.nOverTaken < 2 && !otherByte && win::GetTickCount() - zr.dwFinAt < kOverWaitMs) return;
  TavZmdData.nStateSwitch = ZR_CLOSE;
  TavZmdZR_Close(msg, bRxHeader);
}

void TavZmdZR_Close(KupDpmMsg* msg, unsigned char*) {
  // Cancel, time-out and ZFIN record their reasons first; what is left is
  // the peer's cancel sequence.
  TavZmdRecordEnd(TAVZMD_PEER_CANCELLED);
  win::PostMessageA(msg->hWnd, win::WM_CLOSE, 0, 0);
  TavZmdData.nStateSwitch = ZR_HEADER;
}

void TavZmdZR_ZAbort(KupDpmMsg*, unsigned char*) {
  TavZmdSendHeader(ZHEX, ZABORT, nullptr);
  TavZmdData.nStateSwitch = ZR_HEADER;
}

void TavZmdZR_ZSkip(KupDpmMsg*, unsigned char*) {
  TavZmdSendHeader(ZHEX, ZSKIP, nullptr);
  TavZmdData.nStateSwitch = ZR_HEADER;
}

void TavZmdZR_ZRqinit(KupDpmMsg*, unsigned char*) {
  // A ZRQINIT that announces a command gets the same answer: this receiver
  // neither awaits nor executes commands.
  TavZmdZR_SendZrinit();
  TavZmdData.nStateSwitch = ZR_HEADER;
}
