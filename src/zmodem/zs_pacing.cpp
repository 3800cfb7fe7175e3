// The ZMODEM sender's pacing (zs_pacing.h): its arithmetic and the
// operations the stream applies on its events. It never reads the clock or
// the port; the stream passes in the time and what the port holds.
#include "zmodem/zs_pacing.h"

#include <algorithm>

namespace zspace {

win::DWORD RateOf(std::int64_t bytes, win::DWORD ms) {
  return static_cast<win::DWORD>(std::clamp<std::int64_t>(bytes * 1000 / ms, 1, 0xFFFFFFFF));
}

win::DWORD SlowestRecent(win::DWORD sample, win::DWORD previous) {
  return std::max(sample, previous - previous / 8);
}

win::DWORD AckWaitFor(bool ackTimed, win::DWORD ackRtt, bool atRestart, bool restartTimed,
                      win::DWORD restartRtt) {
  if (!ackTimed) return kAckWaitMs;
  win::DWORD wait = 4 * ackRtt;
  // Until the restart's first ZACK: what was in flight at the error has to
  // cross the line first, as long as it took the slowest time before.
  if (atRestart) {
    if (!restartTimed) return kAckWaitMs;
    wait = std::max(wait, 2 * restartRtt);
  }
  return std::clamp<win::DWORD>(wait, kShortestAckWaitMs, kAckWaitMs);
}

int NextStep(int current, bool tookWhole) {
  return tookWhole ? std::min(2 * current, kZsLongestStep) : kZsSubpacketsPerStep;
}

int ShorterSubpacket(int size) { return std::max(kShortestSubpacket, size / 2); }

std::int64_t OnTheLine(std::int64_t sentTo, std::int64_t asked, std::int64_t dropped, int subSize) {
  return std::max<std::int64_t>(0, sentTo - asked - dropped - subSize);
}

bool KeepsPace(win::DWORD lineRate, std::int64_t acked, win::DWORD spanMs) {
  if (lineRate == 0 || spanMs < kShortestPacedRunMs) return false;
  const std::int64_t pace = acked * 1000 / spanMs;
  return pace * 100 >= std::int64_t{lineRate} * kKeptPacePercent;
}

int RxWindowOf(int buffer, bool overlaps) {
  return buffer > 0 ? buffer : overlaps ? 0 : kZsSubpacketData;
}

}  // namespace zspace

std::int64_t ZsPacing::OnError(std::int64_t sentTo, std::int64_t asked, std::int64_t dropped) {
  const std::int64_t onTheLine = zspace::OnTheLine(sentTo, asked, dropped, nSubSize);
  if (fCareful) nSubSize = zspace::ShorterSubpacket(nSubSize);
  fCareful = true;
  return onTheLine;
}

void ZsPacing::OnRestart(std::int64_t position, win::DWORD now, std::int64_t drained) {
  lWindowFrom = position;
  fWindowWait = false;
  lRestartAt = position;
  lAcked = position;
  dwRestartTime = dwAckTime = now;
  fTiming = false;  // what was being timed may never be acknowledged
  nPaceSpans = 0;   // the line's pace is measured on a running stream
  nStepSubpackets = kZsSubpacketsPerStep;
  lDrainBytes = drained;
}

void ZsPacing::OnRestartAnswered(std::int64_t position, win::DWORD now) {
  const win::DWORD sample = now - dwRestartTime;
  dwRestartRtt = zspace::SlowestRecent(sample, dwRestartRtt);
  fRestartTimed = true;
  lRunFrom = position;
  dwRunFrom = now;
  // The line carried what was on it at the error, then the restart's
  // first subpackets, in that time: its rate.
  if (lDrainBytes >= 0 && sample >= zspace::kShortestAckWaitMs) {
    dwLineRate = zspace::RateOf(lDrainBytes + position - lRestartAt, sample);
  }
}

bool ZsPacing::OnAck(std::int64_t position, std::int64_t sentTo, win::DWORD now) {
  bool progress = false;
  // The receiver has taken its window: the next one may go.
  if (fWindowWait && position == sentTo) {
    fWindowWait = false;
    lWindowFrom = position;
    progress = true;
  }
  if (!fCareful || position <= lAcked || position > sentTo) return progress;
  if (lAcked == lRestartAt) OnRestartAnswered(position, now);
  lAcked = position;
  dwAckTime = now;
  if (fTiming && lAcked >= lTimedEnd) {
    dwAckRtt = zspace::SlowestRecent(dwAckTime - dwTimedAt, dwAckRtt);
    fAckTimed = true;
    fTiming = false;
  }
  if (lAcked - lRestartAt >= zspace::kCleanRun) {
    nSubSize = kZsSubpacketData;
    // The careful stream's acknowledgements come as fast as the full
    // stream went: the window costs the line nothing, and bounds what an
    // error loses.
    if (!zspace::KeepsPace(dwLineRate, lAcked - lRunFrom, now - dwRunFrom)) fCareful = false;
  }
  return true;
}

bool ZsPacing::WindowFull(std::int64_t sentTo) const {
  return fCareful && sentTo - lAcked >= std::int64_t{zspace::kCarefulSubpackets} * nSubSize;
}

bool ZsPacing::AckOverdue(win::DWORD now) const {
  return now - dwAckTime >=
         zspace::AckWaitFor(fAckTimed, dwAckRtt, lAcked == lRestartAt, fRestartTimed, dwRestartRtt);
}

bool ZsPacing::IsStale(std::int64_t position, win::DWORD now) const {
  if (!fCareful) return false;
  if (position < lAcked) return true;
  return position == lRestartAt && now - dwRestartTime < zspace::kRestartQuietMs;
}

ZsPacing ZsPacing::CarriedOver() const {
  ZsPacing next;
  next.fAckTimed = fAckTimed;
  next.dwAckRtt = dwAckRtt;
  next.fRestartTimed = fRestartTimed;
  next.dwRestartRtt = dwRestartRtt;
  next.dwLineRate = dwLineRate;
  return next;
}

void ZsPacing::OnStepStart(std::int64_t sentTo, win::DWORD now) {
  if (fCareful) return;
  // What the stream handed over in a span is what the line carried, but
  // for the first span, in which the line's buffers filled.
  const win::DWORD span = now - dwPaceFrom;
  if (nPaceSpans > 0 && span < zspace::kPaceSpanMs) return;
  if (nPaceSpans > 1) dwLineRate = zspace::RateOf(sentTo - lPaceFrom, span);
  ++nPaceSpans;
  lPaceFrom = sentTo;
  dwPaceFrom = now;
}

void ZsPacing::OnStepTaken(bool tookWhole) {
  nStepSubpackets = zspace::NextStep(nStepSubpackets, tookWhole && !fCareful);
}

std::int64_t ZsPacing::Room(std::int64_t sentTo) const {
  std::int64_t room = nSubSize;
  if (nRxWindow > 0) room = std::min(room, lWindowFrom + nRxWindow - sentTo);
  return room;
}

bool ZsPacing::FillsWindow(std::int64_t end) const {
  return nRxWindow > 0 && end - lWindowFrom >= nRxWindow;
}

void ZsPacing::OnSubpacketSent(std::int64_t end, bool filled, win::DWORD now) {
  if (fCareful && !fTiming) {
    fTiming = true;
    lTimedEnd = end;
    dwTimedAt = now;
  }
  if (filled) {
    fWindowWait = true;
    dwWindowSentAt = now;
  }
}

bool ZsPacing::WindowAckOverdue(win::DWORD unsent, win::DWORD now) {
  if (unsent > 0) dwWindowSentAt = now;
  return now - dwWindowSentAt >= zspace::kWindowAckMs;
}
