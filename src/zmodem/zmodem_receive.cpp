// The ZMODEM receiver's engine: one state handler per port notification.
//
// Theory of operation: the entry point sends the first ZRINIT and leaves
// nStateSwitch at ZR_HEADER. Each notification runs the handler of the
// current state once. ZR_HEADER waits for a header and names the state that
// answers it; that state does its work (reading a subpacket may take several
// notifications), answers, and names the next state, whose work waits for
// the next notification. So a header is never answered in the notification
// that brought it. The last header's bytes live in zr.bRxHeader for the
// states that follow it. After our ZFIN, ZR_OVER takes the sender's "OO";
// ZR_CLOSE posts WM_CLOSE; everything else is
// cleaned up by the window's destruction (TavZmdZR_Reset). Ends decided
// elsewhere come in through TavZmdZR_End and the time-outs through
// TavZmdZR_OnTimeOut; only this engine's files write its state.
#include "zmodem/zmodem_receive.h"

#include <cstdio>
#include <cstdlib>

#include "host/port/port.h"
#include "session/services.h"
#include "session/tavzmd_data.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zr_engine.h"

ZrEngine zr;

namespace {

// Image bytes 0..7 of the last header: pad, ZDLE, form, type, P0..P3.
constexpr std::size_t kRxHeaderSize = 10;

// Silence answered with a re-send of our last request (ZRINIT, or ZRPOS at
// our position while a file is open) every ten seconds, as the published
// protocol's receivers do; five re-sends and the sixth expiry make the
// minute of silence after which the transfer has timed out.
constexpr int kResends = 5;
constexpr int kSilenceSec = 10;
// After a file's end the sender's next word (an offer or ZFIN) is due at
// once; when two re-sent ZRINIT draw nothing, its ZFIN was lost and it has
// gone, and what was received is complete. Not so when the last offer said
// more files or bytes were to come: that silence is a stall, asked about
// for the whole minute as inside a file, and then a time-out.
constexpr int kResendsAfterFile = 2;
// Damaged or refused frames in a row, with no byte written between, before
// the transfer is given up: at a corruption of one byte in a thousand a
// 1 KiB subpacket is lost two times in three, and twenty in a row are then
// still rarer than one in ten thousand.
constexpr int kErrorLimit = 20;
// A sender that can answer our ZCRC does so at once; one that cannot stays
// silent, and the file then comes whole after this wait.
constexpr int kCrcWaitSec = 5;

using Handler = void (*)(KupDpmMsg*, unsigned char*);
struct StateHandler {
  int state;
  Handler handler;
};
constexpr StateHandler kHandlers[] = {
    {ZR_HEADER, TavZmdZR_Header},   {ZR_ZSINIT, TavZmdZR_ZSinit}, {ZR_ZFILE, TavZmdZR_ZFile},
    {ZR_ZDATA, TavZmdZR_ZData},     {ZR_ZEOF, TavZmdZR_ZEof},     {ZR_ZFIN, TavZmdZR_ZFin},
    {ZR_CLOSE, TavZmdZR_Close},     {ZR_ZABORT, TavZmdZR_ZAbort}, {ZR_ZSKIP, TavZmdZR_ZSkip},
    {ZR_ZRQINIT, TavZmdZR_ZRqinit}, {ZR_OVER, TavZmdZR_Over},
};

constexpr bool EveryStateInItsPlace() {
  if (sizeof kHandlers / sizeof kHandlers[0] != ZR_STATE_COUNT) return false;
  for (int i = 0; i < ZR_STATE_COUNT; ++i) {
    if (kHandlers[i].state != i) return false;
  }
  return true;
}
static_assert(EveryStateInItsPlace(), "kHandlers[s] must handle state s, for every state");

// Gives up after the user has seen the message; the carrier may have gone
// while it was open, and then nothing is left to close.
void GiveUp() {
  const win::HWND hWnd = TavZmdData.hWnd;
  TavZmdRecordEnd(TAVZMD_TIMED_OUT);
  TavZmdShowTimeOutMessage();
  if (TavZmdData.hWnd == hWnd) TavZmdData.nStateSwitch = ZR_CLOSE;
}

// Ends the transfer so that the sender learns it at once.
void EndWithCancel(int outcome) {
  TavZmdRecordEnd(outcome);
  TavZmdDropInput();
  TavZmdSendCancel();
  TavZmdData.nStateSwitch = ZR_CLOSE;
}

}  // namespace

int TavZmdZR_OnNotify(KupDpmMsg* msg) {
  if (zr.bRxHeader == nullptr) {
    zr.bRxHeader = static_cast<unsigned char*>(std::calloc(1, kRxHeaderSize));
    if (zr.bRxHeader == nullptr) return 0;
  }
  const int state = TavZmdData.nStateSwitch;
  if (state < 0 || state >= ZR_STATE_COUNT) {
    TavZmdData.nStateSwitch = ZR_ZABORT;
    return 0;
  }
  // Ticks notify too; only waiting bytes say that the peer is there.
  if (win::LOWORD(static_cast<std::uintptr_t>(msg->lParam)) != 0 && state != ZR_CLOSE &&
      state != ZR_OVER) {
    TavZmdZR_Listen();
  }
  kHandlers[state].handler(msg, zr.bRxHeader);
  if (state == ZR_CLOSE) {
    std::free(zr.bRxHeader);
    zr.bRxHeader = nullptr;
  }
  return 0;
}

void TavZmdZR_Listen() {
  TavZmdSetTimeOut(zr.nCrcAsk == 1 ? kCrcWaitSec : kSilenceSec,
                   static_cast<int>(TavZmdData.hFile != 0 ? kZdataTimer : kZrinitTimer));
}

bool TavZmdZR_Error() {
  if (++zr.nErrors < kErrorLimit) return false;
  EndWithCancel(TAVZMD_FAILED);
  return true;
}

void TavZmdZR_LeavePart() { TavZmdLeaveIncomingPart(&zr.incoming); }

void TavZmdZR_FileError(int error) {
  if (TavZmdCurrentResult().outcome == TAVZMD_NONE) TavZmdCurrentResult().error = error;
  // What reached the disk stays in the partial file, so a later receive
  // may resume it, and an old file under the name stays as it was.
  TavZmdZR_LeavePart();
  EndWithCancel(TAVZMD_FILE_ERROR);
}

void TavZmdZR_PeerCancelled() {
  TavZmdDropInput();
  TavZmdData.nStateSwitch = ZR_CLOSE;
}

void TavZmdZR_OnTimeOut(win::UINT) {
  int& state = TavZmdData.nStateSwitch;
  if (state == ZR_CLOSE || state == ZR_OVER) return;
  // A dialog about the incoming file is open: the peer waits for us.
  if (zr.incoming.fUserCheck) return TavZmdZR_Listen();
  if (zr.nCrcAsk == 1) return TavZmdZR_CrcUnanswered();
  zr.nSilentExpiries += 1;
  const bool inFile = TavZmdData.hFile != 0;
  const TavZmdResult& result = TavZmdCurrentResult();
  const unsigned filesSeen = result.filesDone + result.filesSkipped + result.filesRefused;
  if (!inFile && filesSeen > 0 && !zr.incoming.fMoreAfter &&
      zr.nSilentExpiries > kResendsAfterFile) {
    TavZmdRecordEnd(TAVZMD_COMPLETED);
    state = ZR_CLOSE;
    return;
  }
  if (zr.nSilentExpiries > kResends) {
    zr.nSilentExpiries = 0;
    // The port's own notifications go to the dummy handler meanwhile.
    if (!inFile) tavhpt::SetTransferMode(PRT_DUMMY);
    return GiveUp();
  }
  // A subpacket cut short by the silence is given up: what comes next is
  // the answer to this request, starting with a header.
  if (state == ZR_ZDATA || state == ZR_ZFILE || state == ZR_ZSINIT) {
    TavZmdDataSubReset();
    state = ZR_HEADER;
  }
  if (inFile) {
    TavZmdZR_SendPosition(ZRPOS, zr.lOffset);
  } else if (filesSeen > 0) {
    // Whatever was lost between files (our answer, the next offer, ZFIN),
    // ZRINIT draws it again; a second ZSKIP could skip the next file.
    TavZmdZR_SendZrinit();
  } else {
    unsigned char bytes[4] = {0, 0, 0, 0};
    TavZmdSendHeader(ZRESEND, 0, bytes);
  }
  TavZmdCurrentResult().retries += 1;
  TavZmdZR_Listen();
}

void TavZmdZR_AwaitAnswer(unsigned graceMs) {
  zr.fAwaitingAnswer = 1;
  tavhpt::KeepTaken(true);
  win::SetTimer(TavZmdData.hWnd, kAnswerGraceTimer, graceMs, nullptr);
}

void TavZmdZR_Answered() {
  if (!zr.fAwaitingAnswer) return;
  zr.fAwaitingAnswer = 0;
  win::KillTimer(TavZmdData.hWnd, kAnswerGraceTimer);
  tavhpt::KeepTaken(false);
}

void TavZmdZR_OnAnswerGrace() {
  win::KillTimer(TavZmdData.hWnd, kAnswerGraceTimer);
  if (!zr.fAwaitingAnswer) return;
  zr.fAwaitingAnswer = 0;
  TavZmdRecordEnd(TAVZMD_TIMED_OUT);
  TavZmdRecordUnanswered();
  tavhpt::PutBackKept();
  win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
}

void TavZmdZR_End(int outcome) {
  TavZmdRecordEnd(outcome);
  if (outcome == TAVZMD_CANCELLED) TavZmdSendCancel();
  if (outcome == TAVZMD_CARRIER_LOST) {
    win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
  } else {
    TavZmdData.nStateSwitch = ZR_CLOSE;
  }
}

void TavZmdZR_Reset() {
  TavZmdZR_LeavePart();
  std::free(zr.bRxHeader);
  zr = ZrEngine{};
}
