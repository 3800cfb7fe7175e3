// The ZMODEM sender's file offer, positioning and data stream.
//
// Theory of operation: ZRINIT brings the offer, a binary ZFILE header and
// the file information subpacket (name, length) ended ZCRCW; the sender
// then waits. ZRPOS positions the file and answers ZDATA with the same
// position; from the next notification on the stream runs without waiting
// for acknowledgements, paced by the port's send queue instead: a step adds
// up to three 1024-byte subpackets ended ZCRCG, and none while more than
// 3072 bytes wait unsent. The step that reaches the end of the file (the
// position reaches the file's length, or a read brings nothing) ends its
// subpacket ZCRCE and sends ZEOF with the position reached. A new ZRPOS
// restarts the stream wherever it asks. A file that cannot be read ends
// the transfer with the cancel sequence rather than pass for its end.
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
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zs_engine.h"

namespace {

// After an error: subpackets that may wait unacknowledged. Four keep the
// line busy while their ZACKs come back and bound a stale burst to 4 KiB.
constexpr int kZsCarefulSubpackets = 4;
// The shortest subpacket repeated errors bring: a quarter of the usual,
// whose 256 bytes a line with one error in a thousand bytes mostly carries.
constexpr int kZsShortestSubpacket = 256;
// Acknowledged bytes past the last error that count as a clean run: enough
// that a line still in trouble shows it first.
constexpr std::int64_t kZsCleanRun = 32768;
// A repeat of the request just answered within this time is taken as sent
// before the answer arrived: longer would leave a slow line's genuine
// repeat unanswered until the wait for acknowledgements below runs out.
constexpr win::DWORD kZsRestartQuietMs = 500;
// The window stays full this long without a ZACK: the acknowledgements
// were lost (or the receiver threw the data away), and the stream starts
// again from the last one. Before the line has shown how soon it answers:
// four 1K subpackets take 4.3 s at 9600 bits/s. After, four times the
// slowest recent answer, and never under two ticks.
constexpr win::DWORD kZsAckWaitMs = 5000;
constexpr win::DWORD kZsShortestAckWaitMs = 20;
// The full stream's rate is measured over spans this long: what a step
// leaves queued varies by up to a step (3 KiB), a few per cent of what a
// 115200 bits/s line carries in two seconds.
constexpr win::DWORD kZsPaceSpanMs = 2000;
// The careful stream keeps the line's rate when its acknowledgements come
// at least this share of it (in per cent); subpacket ends and the
// measurements' own spread cost the rest.
constexpr std::int64_t kZsKeptPacePercent = 85;
// A clean run that passed quicker than this is on a line fast enough that
// what an error finds in flight costs little time, and the clock's
// milliseconds would not measure its pace: there the full stream comes back.
constexpr win::DWORD kZsShortestPacedRunMs = 100;

win::DWORD AckWait() {
  if (!zs.fAckTimed) return kZsAckWaitMs;
  win::DWORD wait = 4 * zs.dwAckRtt;
  // Until the restart's first ZACK: what was in flight at the error has to
  // cross the line first, as long as it took the slowest time before.
  if (zs.lAcked == zs.lRestartAt) {
    if (!zs.fRestartTimed) return kZsAckWaitMs;
    wait = std::max(wait, 2 * zs.dwRestartRtt);
  }
  return std::clamp<win::DWORD>(wait, kZsShortestAckWaitMs, kZsAckWaitMs);
}

// The information subpacket: a name of up to 255 bytes (szFilePath holds
// 256 with its NUL), the length's at most 11 digits and four NULs fit with
// room to spare.
constexpr int kInfoSize = 3072;
// ZFILE's P0..P3: ZF1 (P2) 5, transfer if the source is newer; ZF0 (P3) 1,
// binary, no conversion.
constexpr unsigned char kZfileFlags[4] = {0x00, 0x00, 0x05, 0x01};

// The line took this step's subpackets: the next step comes at once.
void PostNextStep() {
  win::DWORD unsent = 0;
  tavhpt::QueueSize(&unsent, tavhpt::KND_TAVHPT_SENDQUE);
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

// The next byte the stream sends.
std::int64_t SentTo() { return TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_CURRENT); }

bool WindowFull() {
  return zs.fCareful && SentTo() - zs.lAcked >= std::int64_t{kZsCarefulSubpackets} * zs.nSubSize;
}

// Bytes over milliseconds, as bytes a second.
win::DWORD RateOf(std::int64_t bytes, win::DWORD ms) {
  return static_cast<win::DWORD>(std::clamp<std::int64_t>(bytes * 1000 / ms, 1, 0xFFFFFFFF));
}

// A full-stream step: what the stream handed over in a span is what the
// line carried, but for the first span, in which the line's buffers filled.
void NoteLinePace() {
  const win::DWORD now = win::GetTickCount();
  const win::DWORD span = now - zs.dwPaceFrom;
  if (zs.nPaceSpans > 0 && span < kZsPaceSpanMs) return;
  if (zs.nPaceSpans > 1) zs.dwLineRate = RateOf(SentTo() - zs.lPaceFrom, span);
  ++zs.nPaceSpans;
  zs.lPaceFrom = SentTo();
  zs.dwPaceFrom = now;
}

// The first ZACK after a restart, for `position`, came at `now`.
void NoteRestartAnswered(std::int64_t position, win::DWORD now) {
  // The slowest first answer after a restart, forgotten slowly.
  const win::DWORD sample = now - zs.dwRestartTime;
  zs.dwRestartRtt = std::max(sample, zs.dwRestartRtt - zs.dwRestartRtt / 8);
  zs.fRestartTimed = true;
  zs.lRunFrom = position;
  zs.dwRunFrom = now;
  // The line carried what was on it at the error, then the restart's
  // first subpackets, in that time: its rate.
  if (zs.lDrainBytes >= 0 && sample >= kZsShortestAckWaitMs) {
    zs.dwLineRate = RateOf(zs.lDrainBytes + position - zs.lRestartAt, sample);
  }
}

// The careful stream's acknowledgements come as fast as the full stream
// went: the window costs the line nothing, and bounds what an error loses.
bool WindowKeepsPace() {
  const win::DWORD span = win::GetTickCount() - zs.dwRunFrom;
  if (zs.dwLineRate == 0 || span < kZsShortestPacedRunMs) return false;
  const std::int64_t pace = (zs.lAcked - zs.lRunFrom) * 1000 / span;
  return pace * 100 >= std::int64_t{zs.dwLineRate} * kZsKeptPacePercent;
}

// The stream goes on from `position`, taken as acknowledged.
void Restart(std::int64_t position) {
  if (TavZmdFileSeek(TavZmdData.hFile, position, win::FILE_BEGIN) == -1) return;
  SendPositioned(ZDATA, static_cast<std::uint32_t>(position), ZBIN);
  zs.lRestartAt = position;
  zs.lAcked = position;
  zs.dwRestartTime = zs.dwAckTime = win::GetTickCount();
  zs.fTiming = false;  // what was being timed may never be acknowledged
  zs.nPaceSpans = 0;   // the line's pace is measured on a running stream
  zs.lDrainBytes = -1;
}

}  // namespace

void TavZmdZS_SendEof(std::int64_t position) {
  SendPositioned(ZEOF, static_cast<std::uint32_t>(position), ZHEX);
  zs.fEofSent = true;
  zs.lEofAt = position;
  TavZmdZS_Await(kZsAwaitEof);
}

bool TavZmdZS_StaleZrpos(const unsigned char* image) {
  if (!zs.fCareful) return false;
  std::uint32_t position = 0;
  TavZmdBytesToLong(&position, image + 4);
  if (static_cast<std::int64_t>(position) < zs.lAcked) return true;
  return static_cast<std::int64_t>(position) == zs.lRestartAt &&
         win::GetTickCount() - zs.dwRestartTime < kZsRestartQuietMs;
}

void TavZmdZS_ZAck(const unsigned char* image) {
  std::uint32_t position = 0;
  TavZmdBytesToLong(&position, image + 4);
  if (!zs.fCareful || static_cast<std::int64_t>(position) <= zs.lAcked ||
      static_cast<std::int64_t>(position) > SentTo()) {
    return;
  }
  const win::DWORD now = win::GetTickCount();
  if (zs.lAcked == zs.lRestartAt) NoteRestartAnswered(position, now);
  zs.lAcked = position;
  zs.dwAckTime = now;
  if (zs.fTiming && zs.lAcked >= zs.lTimedEnd) {
    // How soon the line answers: the slowest recent answer, forgotten slowly.
    const win::DWORD sample = zs.dwAckTime - zs.dwTimedAt;
    zs.dwAckRtt = std::max(sample, zs.dwAckRtt - zs.dwAckRtt / 8);
    zs.fAckTimed = true;
    zs.fTiming = false;
  }
  zs.nNoProgress = 0;
  if (zs.lAcked - zs.lRestartAt >= kZsCleanRun) {
    zs.nSubSize = kZsSubpacketData;
    if (!WindowKeepsPace()) zs.fCareful = false;
  }
}

const char* TavZmdZS_AnnouncedName(const char* path) {
  const char* slash = win::LastPathSeparator(path);
  return slash ? slash + 1 : path;
}

void TavZmdZS_ZRinit() {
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
  TavZmdData.nStateSwitch = ZS_IDLE;
  zs.fOffered = true;
  TavZmdZS_Await(kZsAwaitOffer);
  std::strncpy(TavZmdCurrentResult().lastFile, name, sizeof TavZmdCurrentResult().lastFile - 1);
  lemcmn::Update(TavZmdData.hProgress, TavZmdData.lDoneSize, TavZmdData.lFileSize, 0, 0, 0);
}

void TavZmdZS_ZRpos(KupDpmMsg*, unsigned char* header) {
  std::uint32_t position = 0;
  TavZmdBytesToLong(&position, header + 4);
  zs.nAwait = kZsAwaitNone;
  zs.fEofSent = false;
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
    // All of it from before the error. What went out is on the line, but
    // for the damaged subpacket: the receiver had it when it asked.
    const win::DWORD dropped = tavhpt::DropUnsent();
    onTheLine = std::max<std::int64_t>(0, sentTo - position - dropped - zs.nSubSize);
    if (zs.fCareful) zs.nSubSize = std::max(kZsShortestSubpacket, zs.nSubSize / 2);
    zs.fCareful = true;
  }
  if (zs.lFirstAsked < 0) zs.lFirstAsked = position;
  Restart(position);
  zs.lDrainBytes = onTheLine;
  TavZmdData.nStateSwitch = ZS_ZDATA;
}

void TavZmdState_3S() {
  win::DWORD tSize = 0;
  tavhpt::QueueSize(&tSize, tavhpt::KND_TAVHPT_SENDQUE);
  if (tSize > kZsSendQueueLimit) return;
  if (!zs.fCareful) NoteLinePace();
  if (WindowFull()) {
    if (win::GetTickCount() - zs.dwAckTime < AckWait()) return;  // a ZACK brings the next step
    ++TavZmdCurrentResult().retries;
    if (++zs.nNoProgress >= kZsNoProgressLimit) return TavZmdZS_Cancel(TAVZMD_FAILED);
    tavhpt::DropUnsent();  // all of it past what the receiver has
    Restart(zs.lAcked);
    return;
  }
  const StepSendHold hold;
  TempBlockList blocks;
  unsigned char* buffer = blocks.TakeAs<unsigned char>(kZsSubpacketData);
  if (!buffer) return;  // the stream goes on at the next notification
  for (int i = 0; i < kZsSubpacketsPerStep; ++i) {
    if (WindowFull()) return;
    const win::UINT r = win::_lread(TavZmdData.hFile, buffer, static_cast<win::UINT>(zs.nSubSize));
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
    if (r == 0 || p >= TavZmdData.lFileSize) {
      EndStream(buffer, count, p);
      return;
    }
    TavZmdZS_SendSubpacket(buffer, count, zs.fCareful ? PKT_ZCRCQ : PKT_ZCRCG);
    if (zs.fCareful && !zs.fTiming) {
      zs.fTiming = true;
      zs.lTimedEnd = p;
      zs.dwTimedAt = win::GetTickCount();
    }
    TavZmdData.lDoneSize = static_cast<win::DWORD>(p);
    lemcmn::Update(TavZmdData.hProgress, TavZmdData.lDoneSize, lemcmn::kSizeUnchanged, 0, 0, 0);
  }
  PostNextStep();
}

void TavZmdZS_CountWhatLeft(std::uint32_t unsent) {
  if (zs.lFirstAsked < 0 || TavZmdData.wWork == kZsAfterEof) return;
  const std::int64_t left = SentTo() - zs.lFirstAsked - static_cast<std::int64_t>(unsent);
  TavZmdCurrentResult().bytes = zs.llBatchBytes + std::max<std::int64_t>(left, 0);
}
