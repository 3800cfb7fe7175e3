// The ZMODEM sender's pacing of its data stream: how much may go
// unacknowledged, in what subpackets, when a silent line is restarted, and
// what the line has shown of its rate and round trips. Only the stream
// (zs_stream.cpp) drives it; the batch takes what it carries to the next
// file. Its arithmetic is the pure functions below; the record's
// operations apply them to its fields, with the time always passed in.
#pragma once

#include <cstdint>

#include "platform/win.h"
#include "zmodem/zmodem_send.h"

namespace zspace {

// After an error: subpackets that may wait unacknowledged. Four keep the
// line busy while their ZACKs come back and bound a stale burst to 4 KiB.
constexpr int kCarefulSubpackets = 4;
// The shortest subpacket repeated errors bring: a quarter of the usual,
// whose 256 bytes a line with one error in a thousand bytes mostly carries.
constexpr int kShortestSubpacket = 256;
// Acknowledged bytes past the last error that count as a clean run: enough
// that a line still in trouble shows it first.
constexpr std::int64_t kCleanRun = 32768;
// A repeat of the request just answered within this time is taken as sent
// before the answer arrived: longer would leave a slow line's genuine
// repeat unanswered until the wait for acknowledgements below runs out.
constexpr win::DWORD kRestartQuietMs = 500;
// The window stays full this long without a ZACK: the acknowledgements
// were lost (or the receiver threw the data away), and the stream starts
// again from the last one. Before the line has shown how soon it answers:
// four 1K subpackets take 4.3 s at 9600 bits/s. After, four times the
// slowest recent answer, and never under two ticks.
constexpr win::DWORD kAckWaitMs = 5000;
constexpr win::DWORD kShortestAckWaitMs = 20;
// The full stream's rate is measured over spans this long: what a step
// leaves queued varies by up to a step (3 KiB), a few per cent of what a
// 115200 bits/s line carries in two seconds.
constexpr win::DWORD kPaceSpanMs = 2000;
// The careful stream keeps the line's rate when its acknowledgements come
// at least this share of it (in per cent); subpacket ends and the
// measurements' own spread cost the rest.
constexpr std::int64_t kKeptPacePercent = 85;
// A clean run that passed quicker than this is on a line fast enough that
// what an error finds in flight costs little time, and the clock's
// milliseconds would not measure its pace: there the full stream comes back.
constexpr win::DWORD kShortestPacedRunMs = 100;
// A receiver answers its window's ZCRCW at once; common receivers repeat
// their own request after ten seconds.
constexpr win::DWORD kWindowAckMs = 10000;

// Bytes over milliseconds, as bytes a second (at least 1).
win::DWORD RateOf(std::int64_t bytes, win::DWORD ms);
// A round trip measured: the slowest recent one, the older forgotten slowly.
win::DWORD SlowestRecent(win::DWORD sample, win::DWORD previous);
// How long a full window waits for a ZACK: kAckWaitMs until the line has
// answered (`ackRtt` 0 while it has not); then four times its slowest
// answer, and, until the restart's first ZACK (`atRestart`), at least twice
// the slowest a restart took (`restartRtt`, 0 while unknown: kAckWaitMs).
win::DWORD AckWaitFor(bool ackTimed, win::DWORD ackRtt, bool atRestart, bool restartTimed,
                      win::DWORD restartRtt);
// The full stream's next step: twice as long after a step the line took
// whole in one write (up to kZsLongestStep), else the usual.
int NextStep(int current, bool tookWhole);
// The subpacket after a further error: half, not under kShortestSubpacket.
int ShorterSubpacket(int size);
// What an error found on the line: all that went out past the position
// asked for, less what the port still held, less the damaged subpacket.
std::int64_t OnTheLine(std::int64_t sentTo, std::int64_t asked, std::int64_t dropped, int subSize);
// Whether `acked` bytes acknowledged over `spanMs` keep `lineRate`.
bool KeepsPace(win::DWORD lineRate, std::int64_t acked, win::DWORD spanMs);
// The receiver's window from its ZRINIT: its buffer size where it gives
// one, one subpacket where it cannot overlap disk and line, else 0 (none).
int RxWindowOf(int buffer, bool overlaps);

}  // namespace zspace

// The pacing state; a fresh value is the full stream on an unmeasured line.
class ZsPacing {
 public:
  // An error (a ZRPOS past the first) asking for `asked` when the stream
  // had sent up to `sentTo` and the port dropped `dropped` unsent: the
  // stream becomes careful, with shorter subpackets if it was already.
  // Returns what was on the line (zspace::OnTheLine).
  std::int64_t OnError(std::int64_t sentTo, std::int64_t asked, std::int64_t dropped);
  // The stream goes on from `position` at `now`, taken as acknowledged;
  // `drained` is what was on the line ahead of it (-1: not known).
  void OnRestart(std::int64_t position, win::DWORD now, std::int64_t drained);
  // A ZACK for `position`, the stream sent up to `sentTo`. True when it
  // shows progress (the receiver's window taken, or new data acknowledged).
  bool OnAck(std::int64_t position, std::int64_t sentTo, win::DWORD now);
  // The wait for an acknowledgement: the careful window is full at
  // `sentTo`, and whether its ZACK is overdue at `now`.
  bool WindowFull(std::int64_t sentTo) const;
  bool AckOverdue(win::DWORD now) const;
  // A ZRPOS for `position` that was sent before our answer reached the
  // receiver: below what it acknowledged, or a quick repeat of the restart.
  bool IsStale(std::int64_t position, win::DWORD now) const;
  // What a batch carries to its next file: what the line has shown.
  ZsPacing CarriedOver() const;

  // A step of the stream begins at `now` with `sentTo` sent (the full
  // stream measures the line's rate); it ended, the line taking it whole
  // in one write or not.
  void OnStepStart(std::int64_t sentTo, win::DWORD now);
  void OnStepTaken(bool tookWhole);
  // The next subpacket's most bytes, given the receiver's window.
  std::int64_t Room(std::int64_t sentTo) const;
  // A subpacket ending at `end` fills the receiver's window (it ends
  // ZCRCW); it went at `now` (a filled window's ZACK is then awaited).
  bool FillsWindow(std::int64_t end) const;
  void OnSubpacketSent(std::int64_t end, bool filled, win::DWORD now);
  // While the receiver's window waits for its ZACK: true when the wait ran
  // out (the line holding `unsent` bytes at `now`: the wait starts once it
  // took the last).
  bool WindowAckOverdue(win::DWORD unsent, win::DWORD now);
  void SetRxWindow(int buffer, bool overlaps) { nRxWindow = zspace::RxWindowOf(buffer, overlaps); }

  bool Careful() const { return fCareful; }
  bool WindowWait() const { return fWindowWait; }
  std::int64_t Acked() const { return lAcked; }
  std::int64_t WindowFrom() const { return lWindowFrom; }
  int SubSize() const { return nSubSize; }
  int StepSubpackets() const { return nStepSubpackets; }
  win::DWORD LineRate() const { return dwLineRate; }

 private:
  void OnRestartAnswered(std::int64_t position, win::DWORD now);

  // After an error the stream ends its subpackets ZCRCQ and keeps only a
  // few of nSubSize bytes unacknowledged, until a clean run past lRestartAt.
  bool fCareful = false;
  int nSubSize = kZsSubpacketData;
  int nStepSubpackets = kZsSubpacketsPerStep;  // a full-stream step's subpackets
  std::int64_t lRestartAt = 0;                 // the last restart, at dwRestartTime
  win::DWORD dwRestartTime = 0;
  std::int64_t lAcked = 0;  // the receiver's last acknowledgement, at dwAckTime
  win::DWORD dwAckTime = 0;
  bool fTiming = false;  // the ZACK for lTimedEnd, sent at dwTimedAt, is awaited
  std::int64_t lTimedEnd = 0;
  win::DWORD dwTimedAt = 0;
  bool fAckTimed = false;  // dwAckRtt holds how soon the line answers a ZCRCQ
  win::DWORD dwAckRtt = 0;
  // dwRestartRtt holds how soon the line answers the first ZCRCQ after a
  // restart, which waits behind all that was in flight at the error.
  bool fRestartTimed = false;
  win::DWORD dwRestartRtt = 0;
  // The line's rate, file bytes a second, as the full stream showed it
  // (0: not shown yet), measured in spans from lPaceFrom at dwPaceFrom, the
  // nPaceSpans-th since the stream started; and the careful stream's pace,
  // from its first ZACK at lRunFrom, dwRunFrom. A window that keeps the
  // line's rate stays.
  win::DWORD dwLineRate = 0;
  int nPaceSpans = 0;
  std::int64_t lPaceFrom = 0;
  win::DWORD dwPaceFrom = 0;
  std::int64_t lRunFrom = 0;
  win::DWORD dwRunFrom = 0;
  std::int64_t lDrainBytes = -1;  // on the line at the last error, ahead of the restart
  // The receiver's window, from its ZRINIT: the bytes it takes before a
  // subpacket ended ZCRCW and our wait for its ZACK (0: it streams). The
  // current window began at lWindowFrom; its ZCRCW went at dwWindowSentAt.
  int nRxWindow = 0;
  std::int64_t lWindowFrom = 0;
  bool fWindowWait = false;
  win::DWORD dwWindowSentAt = 0;
};
