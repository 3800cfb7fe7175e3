// The ZMODEM sender's file offer, positioning and data stream.
//
// Theory of operation: ZRINIT brings the offer, a binary ZFILE header and
// the file information subpacket (name, length) ended ZCRCW; the sender
// then waits. ZRPOS positions the file and answers ZDATA with the same
// position; from the next notification on the stream runs without waiting
// for acknowledgements, paced by the port's send queue instead: a step adds
// up to three 1024-byte subpackets ended ZCRCG (twice as many after a step
// the line took whole in one write, up to 32), and none while more than
// 3072 bytes wait unsent. The step that reaches the end of the file (the
// position reaches the file's length, or a read brings nothing) ends its
// subpacket ZCRCE and sends ZEOF with the position reached. A new ZRPOS
// restarts the stream wherever it asks. A file that cannot be read ends
// the transfer with the cancel sequence rather than pass for its end; so
// does one that changed since it was offered (it ends before its offered
// length, or at that length it is longer or has another time): the data
// sent may mix old and new, and a ZEOF at any position would let a
// receiver that does not compare it with the offer keep it as complete.
// Reads never go past the offered length.
//
// After an error (a ZRPOS other than the first) the stream is careful: a
// line that holds much in flight would otherwise carry a whole burst the
// receiver must throw away, and its every stale ZDATA draws another ZRPOS.
// What waits unsent is dropped, subpackets end ZCRCQ and at most four wait
// for their ZACK; each further error halves them (down to 256 bytes), and
// 32 KiB acknowledged past the last error bring back their full length.
// The window stays if its acknowledgements came as fast as the line
// carries data: a slow line is then kept as full as the full stream keeps
// it, while the next error finds only the window in flight, not the line's
// buffers; where the window held the stream back, the full stream comes
// back. The line's rate is what the full stream handed over in a few
// seconds, or what was on the line at an error and the restart's first
// subpacket over the time until that subpacket's ZACK. A request for the
// position just restarted from, within half a second, or for one the
// receiver has acknowledged beyond, was sent before the restart reached it
// and is not answered again. A window that stays full without a ZACK for
// four times the line's slowest recent answer (5 s before it has answered
// at all), and after a restart for twice the slowest time a restart took
// to be answered, starts again from the last ZACK, so a request wrongly
// taken for a stale one costs little.
//
// A receiver that announces a buffer size in its ZRINIT, or that cannot
// overlap its disk and line (no CANOVIO), is sent no more than its window
// at a time: the subpacket that fills it ends ZCRCW, and the stream waits
// for its ZACK. When none comes for kWindowAckMs after the line took the
// window, the window is sent again from its start. Receivers that announce
// no buffer and overlapped I/O get the stream above, unchanged.
//
// The port notifies when its send queue falls back to the limit; a line
// that takes every subpacket at once never fills the queue, so then no such
// notification comes and the stream would wait for the next tick. A step
// whose subpackets the line took at once therefore asks for the next step
// itself, with one data notification of its own (no other until the next
// notification has reached the sender), so the stream runs as fast as the
// line takes it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/port/port.h"
#include "host/progress/progress.h"
#include "session/services.h"
#include "session/tavzmd_data.h"
#include "session/tree_names.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zs_engine.h"

namespace {

// The information subpacket: a name of up to 255 bytes (szFilePath holds
// 256 with its NUL), the length's at most 11 digits and four NULs fit with
// room to spare.
constexpr int kInfoSize = 3072;
// ZFILE's P0..P3: ZF1 (P2) 5, transfer if the source is newer; ZF0 (P3) 1,
// binary, no conversion.
constexpr unsigned char kZfileFlags[4] = {0x00, 0x00, 0x05, 0x01};

// The line took this step's subpackets: the next step comes at once. Taken
// all in the one write, the next step of the full stream is longer; a line
// that could not take them whole, and the careful stream, bring the steps
// back to the usual three, so a paced line's queue stays as it was.
void PostNextStep() {
  win::DWORD unsent = 0;
  tavhpt::QueueSize(&unsent, tavhpt::KND_TAVHPT_SENDQUE);
  zs.pace.OnStepTaken(unsent == 0);
  if (zs.fStepPosted || unsent > kZsSendQueueLimit) return;
  win::DWORD waiting = 0;
  tavhpt::QueueSize(&waiting, tavhpt::KND_TAVHPT_RECVQUE);
  zs.fStepPosted =
      win::PostMessageA(TavZmdData.hWnd, tavhpt::MSG_DATA,
                        static_cast<win::WPARAM>(TavZmdData.nPrtMode), win::LOWORD(waiting)) != 0;
}

// A step's subpackets leave the port in one write when the step is done.
struct StepSendHold {
  StepSendHold() { tavhpt::HoldSends(true); }
  ~StepSendHold() { tavhpt::HoldSends(false); }
  StepSendHold(const StepSendHold&) = delete;
  StepSendHold& operator=(const StepSendHold&) = delete;
};

void SendPositioned(unsigned char type, std::uint32_t position, unsigned char form) {
  unsigned char bytes[4];
  TavZmdLongToBytes(position, bytes);
  if (form == ZBIN) {
    TavZmdZS_SendBinHeader(type, bytes);
  } else {
    TavZmdSendHeader(form, type, bytes);
  }
}

// The stream's end: the subpacket in hand closes the frame, ZEOF tells
// where the data stopped, and the recogniser stops looking for XMODEM.
void EndStream(const unsigned char* data, int count, std::int64_t position) {
  TavZmdZS_SendSubpacket(data, count, PKT_ZCRCE);
  TavZmdZS_SendEof(position);
  TavZmdData.wWork = kZsAfterEof;
  TavZmdData.nStateSwitch = ZS_IDLE;
  TavZmdData.lDoneSize = static_cast<win::DWORD>(position);
  // What this run moved: a resumed file's first part was there already.
  TavZmdCurrentResult().bytes =
      zs.llBatchBytes + position - std::max<std::int64_t>(zs.lFirstAsked, 0);
  lemcmn::Update(TavZmdData.hProgress, TavZmdData.lDoneSize, lemcmn::kSizeUnchanged, 0, 0, 0);
}

// A read failed: the peer is told with the cancel sequence, and the
// transfer ends at once (no ZEOF may claim the file was sent).
void FailStream() { TavZmdZS_Cancel(TAVZMD_FILE_ERROR); }

// The file changed under the stream: it fails as the read failure does.
void ChangedStream() {
  TavZmdCurrentResult().reason = TAVZMD_REASON_CHANGED;
  TavZmdZS_Cancel(TAVZMD_FAILED);
}

// At the offered length: the file is still as it was offered.
bool SameAsOffered(std::int64_t position) {
  const std::int64_t size = TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_END);
  TavZmdFileSeek(TavZmdData.hFile, position, win::FILE_BEGIN);
  std::int64_t modified = 0;
  const bool timed = TavZmdGetFileTime(TavZmdData.hFile, &modified);
  return size == TavZmdData.lFileSize && timed == zs.fOfferTimed &&
         (!timed || modified == zs.llOfferedTime);
}

// The next byte the stream sends.
std::int64_t SentTo() { return TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_CURRENT); }

// The stream goes on from `position`, taken as acknowledged; `drained`
// was on the line ahead of it (-1: not known).
void Restart(std::int64_t position, std::int64_t drained = -1) {
  if (TavZmdFileSeek(TavZmdData.hFile, position, win::FILE_BEGIN) == -1) return;
  SendPositioned(ZDATA, static_cast<std::uint32_t>(position), ZBIN);
  zs.pace.OnRestart(position, win::GetTickCount(), drained);
}

// The window went and its ZACK is awaited.
void AwaitWindowAck(win::DWORD unsent) {
  if (!zs.pace.WindowAckOverdue(unsent, win::GetTickCount())) return;
  ++TavZmdCurrentResult().retries;
  if (++zs.nNoProgress >= kZsNoProgressLimit) return TavZmdZS_Cancel(TAVZMD_FAILED);
  Restart(zs.pace.WindowFrom());
}

}  // namespace

void TavZmdZS_CountCutStream(const std::int64_t* dropped) {
  const bool running = zs.nPhase == kZsPhaseOffered || zs.nPhase == kZsPhaseSkipped;
  if (!running || zs.lFirstAsked < 0 || zs.fStreamCounted || !TavZmdData.hFile) return;
  zs.fStreamCounted = true;
  win::DWORD unsent = 0;
  if (!dropped) tavhpt::QueueSize(&unsent, tavhpt::KND_TAVHPT_SENDQUE);
  const std::int64_t left =
      std::max<std::int64_t>(SentTo() - (dropped ? *dropped : unsent), zs.pace.Acked());
  TavZmdCurrentResult().bytes = zs.llBatchBytes + std::max<std::int64_t>(left - zs.lFirstAsked, 0);
}

void TavZmdZS_SendEof(std::int64_t position) {
  SendPositioned(ZEOF, static_cast<std::uint32_t>(position), ZHEX);
  zs.nPhase = kZsPhaseEofSent;
  zs.lEofAt = position;
  TavZmdZS_Await(kZsAwaitEof);
}

bool TavZmdZS_StaleZrpos(const unsigned char* image) {
  std::uint32_t position = 0;
  TavZmdBytesToLong(&position, image + 4);
  return zs.pace.IsStale(position, win::GetTickCount());
}

void TavZmdZS_SetWindow(const unsigned char* zrinitImage) {
  zs.pace.SetRxWindow(zrinitImage[4] | zrinitImage[5] << 8, (zrinitImage[7] & CANOVIO) != 0);
}

void TavZmdZS_ZAck(const unsigned char* image) {
  std::uint32_t position = 0;
  TavZmdBytesToLong(&position, image + 4);
  if (zs.pace.OnAck(position, SentTo(), win::GetTickCount())) zs.nNoProgress = 0;
}

const char* TavZmdZS_AnnouncedName(const char* path) { return TavZmdAnnouncedName(path); }

void TavZmdZS_ZRinit() {
  // The header and its subpacket leave in one write: the receiver wakes once.
  const StepSendHold hold;
  TavZmdZS_SendBinHeader(ZFILE, kZfileFlags);
  TempBlockList blocks;
  char* info = blocks.TakeAs<char>(kInfoSize);
  if (!info) return;  // the state stays: the offer is tried again next time
  const char* name = TavZmdZS_AnnouncedName(TavZmdData.szFilePath);
  const int n = static_cast<int>(std::strlen(name));
  std::memcpy(info, name, static_cast<std::size_t>(n) + 1);
  const std::int64_t lSeek = TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_END);
  // With the option, the published layout's further fields: time, mode and
  // what is left of the batch; without it, the size alone.
  const auto room = static_cast<std::size_t>(kInfoSize - n - 1);
  const unsigned filesLeft =
      zs.fBatch ? static_cast<unsigned>(zs.batch.size() - zs.nBatchNext) + 1 : 1;
  const std::int64_t bytesLeft = zs.fBatch ? zs.llBatchTotal - TavZmdCurrentResult().bytes : lSeek;
  const int k = (TavZmdOptions() & TAVZMD_OPT_FILE_TIMES) != 0
                    ? TavZmdOfferFields(TavZmdData.hFile, lSeek, filesLeft, bytesLeft, info + n + 1,
                                        static_cast<int>(room))
                    : std::snprintf(info + n + 1, room, "%lld", static_cast<long long>(lSeek));
  TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_BEGIN);
  info[n + 1 + k + 1] = '\0';
  info[n + 1 + k + 2] = '\0';
  TavZmdZS_SendSubpacket(reinterpret_cast<unsigned char*>(info), n + k + 4, PKT_ZCRCW);

  TavZmdData.lFileSize = static_cast<win::DWORD>(lSeek);
  zs.fOfferTimed = TavZmdGetFileTime(TavZmdData.hFile, &zs.llOfferedTime);
  TavZmdData.nStateSwitch = ZS_IDLE;
  zs.nPhase = kZsPhaseOffered;
  TavZmdZS_Await(kZsAwaitOffer);
  std::strncpy(TavZmdCurrentResult().lastFile, name, sizeof TavZmdCurrentResult().lastFile - 1);
  lemcmn::Update(TavZmdData.hProgress, TavZmdData.lDoneSize, TavZmdData.lFileSize, 0, 0, 0);
}

void TavZmdZS_ZRpos(KupDpmMsg*, unsigned char* header) {
  std::uint32_t position = 0;
  TavZmdBytesToLong(&position, header + 4);
  zs.nAwait = kZsAwaitNone;
  zs.nPhase = kZsPhaseOffered;  // a ZEOF sent is taken back
  // Beyond the end the receiver holds something else than this file (a
  // longer one it would resume onto): no ZEOF may pass that for the end.
  if (position > TavZmdData.lFileSize) {
    TavZmdZS_Cancel(TAVZMD_FAILED);
    return;
  }
  const std::int64_t sentTo = SentTo();
  // A position the file cannot take is tried again at the next notification.
  if (TavZmdFileSeek(TavZmdData.hFile, position, win::FILE_BEGIN) == -1) {
    return;
  }
  std::int64_t onTheLine = -1;
  if (zs.fErrorRestart) {
    zs.fErrorRestart = false;
    // All of it from before the error goes; what went out is on the line.
    const win::DWORD dropped = tavhpt::DropUnsent();
    onTheLine = zs.pace.OnError(sentTo, position, dropped);
  }
  if (zs.lFirstAsked < 0) zs.lFirstAsked = position;
  Restart(position, onTheLine);
  TavZmdData.nStateSwitch = ZS_ZDATA;
}

void TavZmdState_3S() {
  win::DWORD tSize = 0;
  tavhpt::QueueSize(&tSize, tavhpt::KND_TAVHPT_SENDQUE);
  if (tSize > kZsSendQueueLimit) return;
  if (zs.pace.WindowWait()) return AwaitWindowAck(tSize);
  // One reading for the step: its subpackets leave together, in one write.
  const win::DWORD now = win::GetTickCount();
  zs.pace.OnStepStart(SentTo(), now);
  if (zs.pace.WindowFull(SentTo())) {
    if (!zs.pace.AckOverdue(now)) return;  // a ZACK brings the next step
    ++TavZmdCurrentResult().retries;
    if (++zs.nNoProgress >= kZsNoProgressLimit) return TavZmdZS_Cancel(TAVZMD_FAILED);
    tavhpt::DropUnsent();  // all of it past what the receiver has
    Restart(zs.pace.Acked());
    return;
  }
  const StepSendHold hold;
  TempBlockList blocks;
  unsigned char* buffer = blocks.TakeAs<unsigned char>(kZsSubpacketData);
  if (!buffer) return;  // the stream goes on at the next notification
  for (int i = 0; i < zs.pace.StepSubpackets(); ++i) {
    if (zs.pace.WindowFull(SentTo())) return;
    const std::int64_t left = std::int64_t{TavZmdData.lFileSize} - SentTo();
    const auto want =
        static_cast<win::UINT>(std::clamp<std::int64_t>(left, 0, zs.pace.Room(SentTo())));
    const win::UINT r = win::_lread(TavZmdData.hFile, buffer, want);
    if (r == static_cast<win::UINT>(-1)) {
      FailStream();
      return;
    }
    const std::int64_t p = TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_CURRENT);
    if (p < 0) {
      FailStream();
      return;
    }
    const int count = static_cast<int>(r);
    if (r < want || (p >= TavZmdData.lFileSize && !SameAsOffered(p))) {
      ChangedStream();
      return;
    }
    if (p >= TavZmdData.lFileSize) {
      EndStream(buffer, count, p);
      return;
    }
    const bool windowFilled = zs.pace.FillsWindow(p);
    TavZmdZS_SendSubpacket(buffer, count,
                           windowFilled        ? PKT_ZCRCW
                           : zs.pace.Careful() ? PKT_ZCRCQ
                                               : PKT_ZCRCG);
    zs.pace.OnSubpacketSent(p, windowFilled, now);
    TavZmdData.lDoneSize = static_cast<win::DWORD>(p);
    lemcmn::Update(TavZmdData.hProgress, TavZmdData.lDoneSize, lemcmn::kSizeUnchanged, 0, 0, 0);
    if (windowFilled) return;  // its ZACK brings the next step
  }
  PostNextStep();
}
