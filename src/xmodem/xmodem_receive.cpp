// XMODEM receive (PRT_XMODEM_SUM_R, PRT_XMODEM_CRC_R, PRT_XMODEM_1K_R).
//
// Theory of operation: the entry point has sent the start byte (NAK for the
// checksum form, "C" for the CRC forms). Each data notification runs one
// step. XR_BLOCK_START reads one byte: SOH or STX opens a 128- or 1024-byte
// block, EOT or CAN count towards the end, anything else is dropped.
// XR_BLOCK128 and XR_BLOCK1K gather the block over as many notifications
// as it takes, then judge it by number, complement and check value: a good
// new block is written and acknowledged, a good repeat of the last block
// (its ACK was lost) is acknowledged again without being written, but for
// the copies that answer our silence NAKs which crossed the block on the
// line, anything else draws a NAK. The
// sender decides when to give up. Before a NAK, and before an EOT or CAN is
// believed, the receiver waits for the line to fall quiet (XR_PURGE), so that
// the rest of a garbled block is not read as control bytes and one damaged
// block draws one NAK, never several (each would make the sender repeat the
// block, and each repeat would be acknowledged). The time-outs count
// silence, the time since the last byte of a block or an end: a block that
// stops short is dropped and asked for again after one second of it, as a
// block that proved bad would be, and a slow block is never cut off while
// its bytes keep coming. Ten seconds of silence ask again; ten in a row end
// the transfer. XR_END sends the final ACK and closes the window;
// XR_GIVEN_UP waits for the window to close (after giving up, or after the
// ACK of a YMODEM batch's end).
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/common/common.h"
#include "host/port/port.h"
#include "host/progress/progress.h"
#include "session/incoming_file.h"
#include "session/services.h"
#include "session/tree_names.h"
#include "xmodem/checksum.h"
#include "xmodem/xmodem.h"
#include "xmodem/ymodem.h"

namespace {

enum : int {
  XR_BLOCK_START = 0,
  XR_END = 1,
  XR_PURGE = 2,
  XR_BLOCK128 = 3,
  XR_BLOCK1K = 4,
  XR_GIVEN_UP = 5,
  XR_HEADER = 6  // YMODEM: block 0 taken, its file being settled
};

// Time-outs in a row before the receiver gives up: the published protocol's
// ten retries.
constexpr int kMaxTimeOuts = 10;

// One gathering buffer per block size, each with its own count; held only
// while a block is being gathered.
struct BlockBuffer {
  unsigned char* data = nullptr;
  int count = 0;
};

// The purge: the line must stay quiet this long before the receiver
// answers. After a refused block, the published protocol's one second; an
// EOT or CAN only has to show it is not part of a burst (the rest of a
// garbled block arrives back to back even at 300 baud), and senders wait
// for its answer only briefly.
constexpr win::DWORD kQuietAfterBlockMs = 1000;
constexpr win::DWORD kQuietAfterEndMs = 100;
// Silence inside a block: the published protocol's character time-out. A
// sender puts a block out back to back, so a second without its next byte
// means a byte was lost, and the line has been quiet long enough to NAK.
constexpr win::DWORD kCharTimeOutMs = 1000;
constexpr win::DWORD kSilenceMs = kXmodemTimeOutSec * 1000;

// The receiver's variables; one assignment of a fresh value resets them.
struct XrEngine {
  BlockBuffer block128;
  BlockBuffer block1K;
  int nEotCount = 0;      // EOT or CAN bytes in a row in XR_BLOCK_START
  bool fCanSeen = false;  // one of them was a CAN: the sender cancelled
  bool fTimerRunning = false;
  int nTimeOutsInRow = 0;
  // Our silence NAKs since the last new block: each may have crossed that
  // block on the line, and then the sender answers it with a copy. The
  // copies owed when the block came are no new requests: answering them
  // would put an ACK ahead of every later block, and the sender would take
  // the last one for the answer to its EOT.
  int nSilenceNaks = 0;
  int nCopiesOwed = 0;
  bool fPurgeForEnd = false;   // an EOT or CAN started the purge, not a refused block
  bool fPurgeGarbage = false;  // something other than EOT or CAN came meanwhile
  win::DWORD tLastByte = 0;
  // The last byte of a block or an end; bytes dropped as garbage or purged
  // do not count, so a line that never falls quiet still times out.
  win::DWORD tHeard = 0;
  // YMODEM: files come announced by block 0, one after another.
  bool fBatch = false;
  bool fStream = false;      // YMODEM-g: no ACKs, and an error in the data ends the transfer
  bool fWantHeader = false;  // the next block is a block 0
  bool fDiscard = false;     // the announced file is not taken: its data is dropped
  IncomingFile incoming;
};
XrEngine xr;

void Release(BlockBuffer& b) {
  std::free(b.data);
  b.data = nullptr;
  b.count = 0;
}

void RestartTimeOut() {
  TavZmdSetTimeOut(kXmodemTimeOutSec, kXmodemRecvTimer);
  xr.fTimerRunning = true;
}

void StopTimeOut() {
  if (xr.fTimerRunning) TavZmdKillTimeOut();
  xr.fTimerRunning = false;
}

void PostClose(KupDpmMsg* msg) { win::PostMessageA(msg->hWnd, win::WM_CLOSE, 0, 0); }

void SendAckUnlessDeferred() {
  if (TavZmdData.nXOption == 0 && !xr.fStream) TavZmdSendCode(ACK);
}

// The ask for a sender's first block: the form's start byte.
void Ask() {
  if (xr.fBatch) {
    TavZmdSendCode(xr.fStream ? 'G' : 'C');
  } else {
    TavZmdSendCode(TavZmdData.nPrtMode == PRT_XMODEM_SUM_R ? int{NAK} : int{'C'});
  }
}

// Ends the transfer from our side: CAN CAN, then the window closes.
void GiveUp(int outcome) {
  TavZmdSendCode(CAN);
  TavZmdSendCode(CAN);
  StopTimeOut();
  TavZmdRecordEnd(outcome);
  TavZmdData.nStateSwitch = XR_GIVEN_UP;
  win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
}

void CountEnd(unsigned char c) {
  if (c == CAN) xr.fCanSeen = true;
  xr.nEotCount += 1;
}

void StartPurge(bool forEnd) {
  xr.fPurgeForEnd = forEnd;
  xr.fPurgeGarbage = false;
  xr.tLastByte = win::GetTickCount();
  TavZmdData.nStateSwitch = XR_PURGE;
}

// YMODEM: the file's EOT. It is stored (or its data was dropped), the EOT
// acknowledged, and the next block 0 asked for.
void FinishBatchFile() {
  StopTimeOut();
  if (xr.fWantHeader) {
    // The EOT again: our ACK of it was lost.
  } else if (xr.fDiscard) {
    xr.fDiscard = false;
  } else {
    if (xr.incoming.fSizeGiven && TavZmdData.lDoneSize < TavZmdData.lFileSize) {
      // It ended short of its size: what came stays in the partial file,
      // never under the final name as if whole.
      TavZmdLeaveIncomingPart(&xr.incoming);
      TavZmdCurrentResult().reason = TAVZMD_REASON_ENDED_SHORT;
      TavZmdNoteUntaken(TavZmdData.szFilePath, TAVZMD_REASON_ENDED_SHORT);
    } else {
      const int error = TavZmdFinishIncoming(&xr.incoming);
      if (error != 0) {
        if (TavZmdCurrentResult().outcome == TAVZMD_NONE) TavZmdCurrentResult().error = error;
        return GiveUp(TAVZMD_FILE_ERROR);
      }
      TavZmdCurrentResult().filesDone += 1;
    }
  }
  xr.nEotCount = 0;
  // The next file's blocks owe nothing to this one's NAKs.
  xr.nSilenceNaks = 0;
  xr.nCopiesOwed = 0;
  xr.fWantHeader = true;
  TavZmdData.wWork = 0;
  TavZmdData.nStateSwitch = XR_BLOCK_START;
  TavZmdSendCode(ACK);
  Ask();
  RestartTimeOut();
}

// The line has been quiet: answer what started the purge.
void EndPurge() {
  TavZmdData.nStateSwitch = XR_BLOCK_START;
  if (xr.fPurgeForEnd && !xr.fPurgeGarbage) {
    if (xr.nEotCount > 1 && xr.fBatch && !xr.fCanSeen) {
      FinishBatchFile();
      return;
    }
    if (xr.nEotCount > 1) {
      StopTimeOut();
      // The sender's cancel leaves what arrived in the partial file.
      const int error = xr.fCanSeen ? 0 : TavZmdFinishIncoming(&xr.incoming);
      if (xr.fCanSeen) TavZmdLeaveIncomingPart(&xr.incoming);
      if (error != 0) {
        if (TavZmdCurrentResult().outcome == TAVZMD_NONE) TavZmdCurrentResult().error = error;
        // Tell the sender too, instead of the ACK that would say it is done.
        TavZmdSendCode(CAN);
        TavZmdSendCode(CAN);
        TavZmdRecordEnd(TAVZMD_FILE_ERROR);
        TavZmdData.nStateSwitch = XR_GIVEN_UP;
        win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
        return;
      }
      TavZmdRecordEnd(xr.fCanSeen ? TAVZMD_PEER_CANCELLED : TAVZMD_COMPLETED);
      if (!xr.fCanSeen) TavZmdCurrentResult().filesDone = 1;
      TavZmdData.nStateSwitch = XR_END;
      return;
    }
  } else {
    // A garbled block: forget the EOT or CAN read out of it.
    xr.nEotCount = 0;
    xr.fCanSeen = false;
    TavZmdCurrentResult().retries += 1;
  }
  TavZmdSendCode(NAK);
  RestartTimeOut();
}

void Purge() {
  win::DWORD waiting = 0;
  unsigned char drop[256];
  while (tavhpt::QueueSize(&waiting, tavhpt::KND_TAVHPT_RECVQUE) && waiting > 0) {
    const int got = tavhpt::ReadBytes(drop, waiting < sizeof drop ? waiting : sizeof drop);
    if (got <= 0) break;
    for (int i = 0; i < got; ++i) {
      if (xr.fPurgeForEnd && (drop[i] == EOT || drop[i] == CAN)) {
        CountEnd(drop[i]);
      } else {
        xr.fPurgeGarbage = true;
      }
    }
    xr.tLastByte = win::GetTickCount();
  }
  const win::DWORD quiet = xr.fPurgeForEnd ? kQuietAfterEndMs : kQuietAfterBlockMs;
  if (win::GetTickCount() - xr.tLastByte >= quiet) EndPurge();
}

void BlockStart() {
  win::DWORD waiting = 0;
  if (!tavhpt::QueueSize(&waiting, tavhpt::KND_TAVHPT_RECVQUE) || waiting == 0) return;
  unsigned char c = 0;
  if (tavhpt::ReadBytes(&c, 1) != 1) return;
  switch (c) {
    case SOH:
    case STX:
      xr.tHeard = win::GetTickCount();
      xr.nEotCount = 0;
      xr.fCanSeen = false;
      TavZmdData.nStateSwitch = c == SOH ? XR_BLOCK128 : XR_BLOCK1K;
      if (TavZmdData.nXOption == 1) TavZmdSendCode(ACK);
      break;
    case EOT:
    case CAN:
      xr.tHeard = win::GetTickCount();
      CountEnd(c);
      StartPurge(true);
      // An EOT straight after the NAK of one that stood alone is the
      // sender's answer, not a burst: believed at once. So is every EOT of
      // YMODEM-g, where a garbled block ends the transfer anyway.
      if (c == EOT && (xr.nEotCount > 1 || xr.fStream) && !xr.fCanSeen) EndPurge();
      break;
    default:
      xr.nEotCount = 0;
      xr.fCanSeen = false;
      break;
  }
}

bool CheckValueMatches(const unsigned char* buf, int length, int dataSize, bool sumForm) {
  if (sumForm) return TavZmdSumCheck(buf + 2, dataSize + 1) == 1;
  const std::uint16_t crc = TavZmdCrc16(buf + 2, dataSize);
  const std::uint16_t received =
      static_cast<std::uint16_t>(buf[length - 2] | (buf[length - 1] << 8));
  return crc == received;
}

void Refuse(BlockBuffer& b) {
  Release(b);
  // YMODEM-g has no repeat for its data blocks, which keep coming; a
  // block 0 (a file's, or the batch's end) waits for its ACK, so it is
  // asked for again as in YMODEM.
  if (xr.fStream && !xr.fWantHeader) {
    TavZmdCurrentResult().reason = TAVZMD_REASON_STREAM_DAMAGED;
    return GiveUp(TAVZMD_FAILED);
  }
  StartPurge(false);
}

// The data of a block that goes into the file: all of it in XMODEM; in
// YMODEM only up to the announced size (the rest is the last block's
// fill), and none of a file that is not taken.
win::UINT BytesToKeep(int dataSize) {
  const auto whole = static_cast<win::UINT>(dataSize);
  if (!xr.fBatch) return whole;
  if (xr.fDiscard) return 0;
  if (!xr.incoming.fSizeGiven) return whole;
  const win::DWORD left =
      TavZmdData.lFileSize > TavZmdData.lDoneSize ? TavZmdData.lFileSize - TavZmdData.lDoneSize : 0;
  return left < whole ? left : whole;
}

// A block 0 announces the next file (name, NUL, size, time), or with an
// empty name the end of the batch. The file's destination is settled as
// for every receive; one that is not taken is still received, and its
// data dropped, since YMODEM cannot skip.
void TakeFile(const unsigned char* info, int length) {
  const win::HWND hWnd = TavZmdData.hWnd;
  char name[kMaxNameLength + 1];
  const int nameReason = TavZmdOfferedName(info, length, name);
  const int untaken = nameReason == TAVZMD_REASON_NONE
                          ? TavZmdTakeOffer(&xr.incoming, name, info, length)
                          : nameReason;
  int verdict = kIncomingRefused;
  if (untaken != TAVZMD_REASON_NONE) {
    TavZmdCurrentResult().reason = untaken;
  } else {
    std::strcpy(TavZmdCurrentResult().lastFile, name);
    TavZmdShowIncomingPlace(&xr.incoming);
    if (tavcmn::RoomCheck(TavZmdData.szWorkPath, TavZmdData.lFileSize) == 0) {
      TavZmdCurrentResult().reason = TAVZMD_REASON_NO_ROOM;
      return GiveUp(TAVZMD_FILE_ERROR);
    }
    xr.incoming.waitingState = XR_HEADER;
    xr.incoming.canResume = false;
    TavZmdData.nStateSwitch = XR_HEADER;
    const win::DWORD asked = win::GetTickCount();
    verdict = TavZmdOpenIncoming(&xr.incoming, hWnd);
    // A question kept the sender waiting long enough to repeat block 0:
    // that repeat is answered by what follows, not taken for data.
    if (win::GetTickCount() - asked >= kCharTimeOutMs) TavZmdDropInput();
  }
  switch (verdict) {
    case kIncomingOpen:
      xr.fDiscard = false;
      break;
    case kIncomingSkipped:
      TavZmdCurrentResult().filesSkipped += 1;
      xr.fDiscard = true;
      break;
    case kIncomingRefused:
      TavZmdNoteUntaken(
          nameReason == TAVZMD_REASON_NONE ? name : reinterpret_cast<const char*>(info),
          TavZmdCurrentResult().reason);
      xr.fDiscard = true;
      break;
    default:
      return;  // the transfer ended while a question was open
  }
  xr.fWantHeader = false;
  TavZmdData.wWork = 0;
  TavZmdData.lDoneSize = 0;
  TavZmdData.nStateSwitch = XR_BLOCK_START;
  if (!xr.fDiscard) {
    lemcmn::NewFile(TavZmdData.hProgress, TavZmdData.szStatus, TavZmdData.szFilePath,
                    TavZmdData.szProtocol, 0, TavZmdData.lFileSize);
  }
  TavZmdSendCode(ACK);
  Ask();
  RestartTimeOut();
}

void TakeHeader(BlockBuffer& b, int dataSize) {
  const unsigned char number = b.data[0];
  if (!xr.fWantHeader) {
    // Block 0 again, before any data: our ACK was lost.
    Release(b);
    TavZmdData.nStateSwitch = XR_BLOCK_START;
    TavZmdSendCode(ACK);
    Ask();
    return;
  }
  // A sender that starts with block 1 is no YMODEM sender; in YMODEM-g it
  // is one that went on without the block 0 we asked for again.
  if (number != 0) {
    if (!xr.fStream) return Refuse(b);
    Release(b);
    TavZmdCurrentResult().reason = TAVZMD_REASON_STREAM_DAMAGED;
    return GiveUp(TAVZMD_FAILED);
  }
  unsigned char info[1024 + 1];
  std::memcpy(info, b.data + 2, static_cast<std::size_t>(dataSize));
  info[dataSize] = 0;
  Release(b);
  if (info[0] == 0) {
    // The end of the batch, acknowledged at once.
    StopTimeOut();
    TavZmdRecordEnd(TAVZMD_COMPLETED);
    TavZmdSendCode(ACK);
    TavZmdData.nStateSwitch = XR_GIVEN_UP;
    win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
    return;
  }
  TakeFile(info, dataSize);
}

void GatherBlock(BlockBuffer& b, bool large) {
  const bool sumForm = !large && TavZmdData.nPrtMode == PRT_XMODEM_SUM_R;
  const int dataSize = large ? 1024 : 128;
  const int length = large ? 1028 : (sumForm ? 131 : 132);
  if (!b.data) {
    b.data = static_cast<unsigned char*>(std::malloc(1028));
    if (!b.data) return;
    b.count = 0;
  }
  const int got = tavhpt::ReadBytes(b.data + b.count, static_cast<win::DWORD>(length - b.count));
  if (got > 0) {
    b.count += got;
    xr.tHeard = win::GetTickCount();
  } else if (win::GetTickCount() - xr.tHeard >= kCharTimeOutMs) {
    if (xr.fStream && !xr.fWantHeader) return Refuse(b);
    // That second of silence was the purge: NAK at once.
    Release(b);
    StartPurge(false);
    EndPurge();
    return;
  }
  if (b.count < length) return;

  // A block is complete, good or bad: the receiver is still being served.
  xr.nTimeOutsInRow = 0;
  RestartTimeOut();

  const unsigned char number = b.data[0];
  const bool complementOk = ((number + b.data[1]) & 0xFF) == 0xFF;
  if (!complementOk || !CheckValueMatches(b.data, length, dataSize, sumForm)) {
    Refuse(b);
    return;
  }
  if (xr.fBatch && (xr.fWantHeader || (number == 0 && TavZmdData.wWork == 0))) {
    TakeHeader(b, dataSize);
    return;
  }
  const unsigned char expected = static_cast<unsigned char>((TavZmdData.wWork + 1) & 0xFF);
  if (number != expected) {
    // The previous block again: our ACK was lost. Acknowledge it once more
    // and keep the file as it is; anything else is out of sequence.
    if (TavZmdData.wWork > 0 && number == (TavZmdData.wWork & 0xFF)) {
      if (xr.nCopiesOwed > 0) {
        xr.nCopiesOwed -= 1;
      } else {
        SendAckUnlessDeferred();
      }
      Release(b);
      TavZmdData.nStateSwitch = XR_BLOCK_START;
    } else {
      Refuse(b);
    }
    return;
  }
  const win::UINT keep = BytesToKeep(dataSize);
  const win::UINT written = keep == 0 ? 0 : win::_lwrite(TavZmdData.hFile, b.data + 2, keep);
  if (written != keep) {
    // The sender must stop, not go on to its time-out: our cancel, and no
    // ACK after it.
    if (TavZmdCurrentResult().outcome == TAVZMD_NONE) TavZmdCurrentResult().error = errno;
    Release(b);
    TavZmdSendCanRun();
    StopTimeOut();
    TavZmdRecordEnd(TAVZMD_FILE_ERROR);
    TavZmdData.nStateSwitch = XR_GIVEN_UP;
    win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
    return;
  }
  TavZmdData.wWork += 1;
  xr.nCopiesOwed = xr.nSilenceNaks;
  xr.nSilenceNaks = 0;
  TavZmdData.lDoneSize += keep;
  TavZmdResult& r = TavZmdCurrentResult();
  r.blocks += 1;
  r.bytes += keep;
  lemcmn::Update(TavZmdData.hProgress, TavZmdData.lDoneSize, lemcmn::kSizeUnchanged, 0, 0, 0);
  SendAckUnlessDeferred();
  Release(b);
  TavZmdData.nStateSwitch = XR_BLOCK_START;
}

}  // namespace

win::LRESULT TavZmdXR_OnNotify(KupDpmMsg* msg, void*) {
  // A question about the incoming file is open: the sender waits for us.
  if (xr.incoming.fUserCheck) return 0;
  if (!xr.fTimerRunning && TavZmdData.nStateSwitch != XR_END &&
      TavZmdData.nStateSwitch != XR_GIVEN_UP) {
    RestartTimeOut();
  }
  switch (TavZmdData.nStateSwitch) {
    case XR_BLOCK_START:
      BlockStart();
      break;
    case XR_END:
      TavZmdSendCode(ACK);
      PostClose(msg);
      break;
    case XR_PURGE:
      Purge();
      break;
    case XR_BLOCK128:
      GatherBlock(xr.block128, false);
      break;
    case XR_BLOCK1K:
      GatherBlock(xr.block1K, true);
      break;
    default:
      break;
  }
  return 0;
}

void TavZmdXR_OnTimeOut() {
  xr.fTimerRunning = false;
  const int state = TavZmdData.nStateSwitch;
  if (state == XR_END || state == XR_GIVEN_UP) return;
  if (xr.incoming.fUserCheck) return RestartTimeOut();
  const win::DWORD heard = win::GetTickCount() - xr.tHeard;
  if (heard < kSilenceMs) {
    // Bytes came meanwhile: wait out the rest of the silence.
    TavZmdSetTimeOut(static_cast<int>((kSilenceMs - heard + 999) / 1000), kXmodemRecvTimer);
    xr.fTimerRunning = true;
    return;
  }
  Release(xr.block128);
  Release(xr.block1K);
  // A YMODEM-g stream that stopped mid-file cannot be asked to go back.
  if (xr.fStream && TavZmdData.wWork > 0) return GiveUp(TAVZMD_TIMED_OUT);
  TavZmdData.nStateSwitch = XR_BLOCK_START;
  xr.nTimeOutsInRow += 1;
  if (xr.nTimeOutsInRow >= kMaxTimeOuts) {
    TavZmdSendCode(CAN);
    TavZmdSendCode(CAN);
    TavZmdData.nStateSwitch = XR_GIVEN_UP;
    TavZmdRecordEnd(TAVZMD_TIMED_OUT);
    const win::HWND hWnd = TavZmdData.hWnd;
    TavZmdShowTimeOutMessage();
    // The window may have gone while the message was open (the carrier, the
    // user), and another transfer may have started in its place.
    if (TavZmdData.hWnd == hWnd) win::PostMessageA(hWnd, win::WM_CLOSE, 0, 0);
    return;
  }
  // Before the first block the sender may never have seen the start byte.
  if (TavZmdData.wWork == 0) {
    Ask();
  } else {
    TavZmdSendCode(NAK);
    // Its answer may be a copy of the block already here (our ACK lost):
    // that copy is answered.
    xr.nSilenceNaks += 1;
    xr.nCopiesOwed = 0;
  }
  TavZmdCurrentResult().retries += 1;
  RestartTimeOut();
}

void TavZmdXR_End(int outcome) {
  TavZmdRecordEnd(outcome);
  if (outcome == TAVZMD_CANCELLED) {
    TavZmdSendCanRun();
    TavZmdWaitForSendQueue();
  }
  win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
}

void TavZmdXR_BeginBatch(bool streaming) {
  xr.fBatch = true;
  xr.fStream = streaming;
  xr.fWantHeader = true;
}

IncomingFile* TavZmdXR_Incoming() { return &xr.incoming; }

void TavZmdXR_Reset() {
  TavZmdLeaveIncomingPart(&xr.incoming);
  Release(xr.block128);
  Release(xr.block1K);
  xr = XrEngine{};
}
