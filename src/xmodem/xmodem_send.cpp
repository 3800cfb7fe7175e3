// XMODEM send (PRT_XMODEM_SUM_S, PRT_XMODEM_CRC_S, PRT_XMODEM_1K_S).
//
// Theory of operation: nothing goes out until the receiver speaks. The first
// notification builds block 1 as a 128-byte checksum block, ready for a
// receiver that opens with NAK (which also turns the transfer into the
// checksum form). After that each notification reads at most one reply byte:
// ACK (or the receiver's opening "C") sends the next block, NAK sends the
// last block again, CAN ends the transfer. Every answer must belong to the
// block just sent, or the sender runs one block ahead and ends early: start
// bytes that waited behind the opening one, or that crossed block 1 on the
// line, are no answers and draw nothing; only a start byte repeated after
// the receiver's time-out asks for block 1 again. At the end of the file the
// sender sends EOT and waits for its ACK, sending EOT again on NAK or after
// 10 seconds of silence. Ten NAKs in a row for one block, or ten EOTs
// without an ACK, give up. XS_RUNNING sends the blocks, XS_EOT_SENT waits
// for the EOT's answer; our cancel goes out at once and again at the
// receiver's next answer (XS_CANCELLED); XS_END releases everything and
// closes the window.
#include <cstdlib>
#include <cstring>

#include "host/port/port.h"
#include "host/progress/progress.h"
#include "session/services.h"
#include "xmodem/checksum.h"
#include "xmodem/xmodem.h"

namespace {

enum : int { XS_RUNNING = 0, XS_EOT_SENT = 2, XS_CANCELLED = 3, XS_END = 9 };

constexpr int kSendBufferSize = 1029;  // STX, number, complement, 1024 data, CRC
// Retries before giving up: the published protocol's ten.
constexpr int kMaxNaksPerBlock = 10;
constexpr int kMaxEots = 10;
constexpr int kFillByte = 0x1A;
// A start byte that arrives sooner than this after block 1 went out was
// sent before block 1 can have reached the receiver; one that lost block 1
// repeats its start byte only after its own time-out, 10 s in the published
// protocol. Half of that leaves room for a slow round trip either way.
constexpr win::DWORD kStaleStartMs = 5000;

// The sender's variables; one assignment of a fresh value resets them.
struct XsEngine {
  unsigned char* pSendBuffer = nullptr;
  int nBlockLen = 0;          // length of the block in the buffer; 0 at the end of the file
  int nBlockData = 0;         // file bytes in that block
  int nNakCount = 0;          // NAKs in a row for the block in the buffer
  int nEotCount = 0;          // EOTs sent without an ACK
  win::DWORD tSent = 0;       // tick count when the block in the buffer last went out
  win::DWORD tCancelled = 0;  // when our cancel went out (state XS_CANCELLED)
  bool fClosed = false;       // the window has been asked to close; later ticks do nothing
};
XsEngine xs;

// Result of building a block: its length, 0 at the end of the file, or -1
// when the file could not be read.
int MakeBlock(unsigned char* buf) {
  std::memset(buf, kFillByte, kSendBufferSize);
  xs.nBlockData = 0;
  if (TavZmdData.lDoneSize >= TavZmdData.lFileSize) return 0;
  const bool large = TavZmdData.nPrtMode == PRT_XMODEM_1K_S;
  const int dataSize = large ? 1024 : 128;
  buf[0] = large ? STX : SOH;
  buf[1] = static_cast<unsigned char>(TavZmdData.wWork & 0xFF);
  buf[2] = static_cast<unsigned char>(~buf[1]);
  const win::UINT got = win::_lread(TavZmdData.hFile, buf + 3, static_cast<win::UINT>(dataSize));
  if (got == static_cast<win::UINT>(-1)) return -1;
  if (got == 0) return 0;
  TavZmdData.lDoneSize += got;
  xs.nBlockData = static_cast<int>(got);
  if (TavZmdData.nPrtMode == PRT_XMODEM_SUM_S) {
    unsigned char sum = 0;
    for (int i = 3; i < 131; ++i) sum = static_cast<unsigned char>(sum + buf[i]);
    buf[131] = sum;
    return 132;
  }
  const std::uint16_t crc = TavZmdCrc16(buf + 3, dataSize);
  buf[3 + dataSize] = static_cast<unsigned char>(crc & 0xFF);
  buf[4 + dataSize] = static_cast<unsigned char>(crc >> 8);
  return 5 + dataSize;
}

void SendBlock() {
  if (xs.nBlockLen <= 0) return;
  tavhpt::SendBytes(xs.pSendBuffer, static_cast<win::DWORD>(xs.nBlockLen));
  xs.tSent = win::GetTickCount();
}

// The receiver repeated its start byte while nobody listened: those that
// wait behind the first ask for the same block 1, and the last one says the
// form the receiver expects now (one that gave up on "C" goes on with NAK).
unsigned char LatestStartByte(unsigned char first) {
  const unsigned char* waiting = nullptr;
  const win::DWORD count = tavhpt::PeekBytes(&waiting);
  win::DWORD run = 0;
  while (run < count && (waiting[run] == 'C' || waiting[run] == NAK)) ++run;
  if (run == 0) return first;
  const unsigned char latest = waiting[run - 1];
  tavhpt::SkipBytes(run);
  return latest;
}

void UpdateProgress() {
  lemcmn::Update(TavZmdData.hProgress, TavZmdData.lDoneSize, lemcmn::kSizeUnchanged, 0, 0, 0);
}

void End(int outcome) {
  TavZmdRecordEnd(outcome);
  TavZmdData.nStateSwitch = XS_END;
}

void GiveUp(int outcome) {
  TavZmdSendCode(CAN);
  TavZmdSendCode(CAN);
  End(outcome);
}

void SendEot() {
  TavZmdSendCode(EOT);
  xs.nEotCount += 1;
  TavZmdData.nStateSwitch = XS_EOT_SENT;
  TavZmdSetTimeOut(kXmodemTimeOutSec, kXmodemEotTimer);
}

void RepeatEot() {
  if (xs.nEotCount >= kMaxEots) {
    TavZmdKillTimeOut();
    End(TAVZMD_FAILED);
    return;
  }
  // The first EOT's NAK is the protocol's own EOT, NAK, EOT, not a retry.
  if (xs.nEotCount > 1) TavZmdCurrentResult().retries += 1;
  SendEot();
}

void FirstTick() {
  xs.pSendBuffer = static_cast<unsigned char*>(std::malloc(kSendBufferSize));
  if (!xs.pSendBuffer) return;
  TavZmdData.wWork = 1;
  const int mode = TavZmdData.nPrtMode;
  TavZmdData.nPrtMode = PRT_XMODEM_SUM_S;
  xs.nBlockLen = MakeBlock(xs.pSendBuffer);
  TavZmdData.nPrtMode = mode;
  win::_llseek(TavZmdData.hFile, 0, win::FILE_BEGIN);
  TavZmdData.lDoneSize = 0;
}

void NextBlock() {
  if (TavZmdData.wWork >= 2) {
    TavZmdResult& r = TavZmdCurrentResult();
    r.blocks += 1;
    r.bytes += xs.nBlockData;
  }
  xs.nNakCount = 0;
  xs.nBlockLen = MakeBlock(xs.pSendBuffer);
  if (xs.nBlockLen < 0) {
    xs.nBlockLen = 0;
    GiveUp(TAVZMD_FILE_ERROR);
    return;
  }
  if (xs.nBlockLen == 0) {
    SendEot();
    return;
  }
  UpdateProgress();
  SendBlock();
  TavZmdData.wWork += 1;
}

void OnNak() {
  const bool opening = TavZmdData.wWork == 1;
  if (opening) {
    // The receiver asks for the checksum form: block 1 was built that way.
    TavZmdData.nPrtMode = PRT_XMODEM_SUM_S;
    win::_llseek(TavZmdData.hFile, 128, win::FILE_BEGIN);
    TavZmdData.wWork = 2;
    TavZmdSetDispText();
    TavZmdData.lDoneSize = 128;
    UpdateProgress();
  }
  if (xs.nBlockLen == 0) {
    // Nothing to send (an empty file): the answer to any request is the end.
    SendEot();
    return;
  }
  xs.nNakCount += 1;
  // A checksum receiver's opening NAK asks for block 1; it is no retry.
  if (!opening) TavZmdCurrentResult().retries += 1;
  if (xs.nNakCount >= kMaxNaksPerBlock) {
    GiveUp(TAVZMD_FAILED);
    return;
  }
  SendBlock();
}

void OnReply(unsigned char reply) {
  if (TavZmdData.nStateSwitch == XS_EOT_SENT) {
    if (reply == ACK) {
      TavZmdKillTimeOut();
      TavZmdCurrentResult().filesDone = 1;
      End(TAVZMD_COMPLETED);
    } else if (reply == NAK) {
      RepeatEot();
    } else if (reply == CAN) {
      TavZmdKillTimeOut();
      End(TAVZMD_PEER_CANCELLED);
    }
    return;
  }
  const bool opening = TavZmdData.wWork == 1;
  if (opening && (reply == 'C' || reply == NAK)) reply = LatestStartByte(reply);
  switch (reply) {
    case ACK:
      NextBlock();
      break;
    case 'C':
      // "C" opens the transfer. Repeated while block 1 is unanswered, it is
      // a request for block 1 only once the receiver's time-out can have
      // passed; after block 1 it answers nothing (taken for a NAK, it would
      // draw a second copy of a block and so a second ACK).
      if (opening) {
        NextBlock();
      } else if (TavZmdData.wWork == 2 && win::GetTickCount() - xs.tSent >= kStaleStartMs) {
        OnNak();
      }
      break;
    case NAK:
      OnNak();
      break;
    case CAN:
      End(TAVZMD_PEER_CANCELLED);
      break;
    default:
      break;
  }
}

// Everything but the closing flag, which holds until the window is gone.
void ReleaseBuffer() {
  std::free(xs.pSendBuffer);
  const bool closed = xs.fClosed;
  xs = XsEngine{};
  xs.fClosed = closed;
}

}  // namespace

// Our cancel is out; the receiver's next answer shows it is between
// blocks, where it surely reads the second one.
void AwaitCancelAnswer(int waiting) {
  if (waiting > 0) {
    TavZmdSendCanRun();
    TavZmdWaitForSendQueue();
    TavZmdData.nStateSwitch = XS_END;
  } else if (win::GetTickCount() - xs.tCancelled >= kCancelAnswerMs) {
    TavZmdData.nStateSwitch = XS_END;
  }
}

win::LRESULT TavZmdXS_OnNotify(KupDpmMsg* msg, void*) {
  if (xs.fClosed) return 0;
  if (!xs.pSendBuffer) {
    FirstTick();
    if (!xs.pSendBuffer) return 0;
  }
  const int waiting = static_cast<int>(msg->lParam & 0xFFFF);
  if (TavZmdData.nStateSwitch == XS_CANCELLED) {
    AwaitCancelAnswer(waiting);
  } else if (waiting > 0 && TavZmdData.nStateSwitch != XS_END) {
    unsigned char reply = 0;
    if (tavhpt::ReadBytes(&reply, 1) == 1) OnReply(reply);
  }
  if (TavZmdData.nStateSwitch == XS_END) {
    ReleaseBuffer();
    xs.fClosed = true;
    TavZmdData.nStateSwitch = 0;
    TavZmdData.wWork = 0;
    win::PostMessageA(msg->hWnd, win::WM_CLOSE, 0, 0);
  }
  return 0;
}

void TavZmdXS_OnTimeOut() {
  if (TavZmdData.nStateSwitch == XS_EOT_SENT) RepeatEot();
}

void TavZmdXS_End(int outcome) {
  TavZmdRecordEnd(outcome);
  if (outcome == TAVZMD_CARRIER_LOST) {
    win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
    return;
  }
  if (outcome == TAVZMD_CANCELLED) {
    TavZmdKillTimeOut();
    TavZmdSendCanRun();
    TavZmdWaitForSendQueue();
    xs.tCancelled = win::GetTickCount();
    TavZmdData.nStateSwitch = XS_CANCELLED;
    return;
  }
  TavZmdData.nStateSwitch = XS_END;
}

void TavZmdXS_Reset() {
  std::free(xs.pSendBuffer);
  xs = XsEngine{};
}
