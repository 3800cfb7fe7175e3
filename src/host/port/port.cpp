// The port: one link, a bounded receive queue, a send queue, and the
// notifications that drive the transfer engines.
//
// Theory of operation. Bytes move between the link and the queues inside
// the loop: descriptor links through watchers (POLLIN only while the
// receive queue has room, POLLOUT only while the send queue holds bytes),
// links without descriptors through their wake-up call, which asks for a
// move at the next loop pass (a zero-delay loop timer, or the idle hook,
// whichever comes first; Loop::Pump runs the latter).
//
// Data notifications. `changed` records that the state moved since the last
// notification: bytes arrived, bytes were taken while others still wait, or
// the send queue fell to kSendLowWater. The idle hook posts one 0x502 when
// `changed` is set and none is outstanding, then sets `posted` and a
// zero-delay loop timer, the marker. The loop fires timers only once its
// posted-message queue is empty, so when the marker fires our notification
// has been handed out; only then may the next one be posted. So:
//  - at most one notification is queued at any time (no storm: each one
//    also needs a state change, which needs a byte moved);
//  - a change that happens while one is outstanding is kept in `changed`
//    and posted right after the marker (no stall);
//  - an engine that takes nothing and sends nothing changes nothing, so it
//    gets no further notification until new bytes or its next tick.
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "host/port/port_internal.h"
#include "platform/loop.h"

namespace host {
namespace {

using namespace std::chrono_literals;

Port* current = nullptr;

// DrainSend waits in slices this long, so that a virtual clock can be moved
// on in step with the real wait.
constexpr win::Nanos kDrainSlice = 100ms;

// Long enough for a fast peer to put several kilobytes on the line, short
// enough that no engine's answer or time-out can notice it.
constexpr win::Nanos kReadPause = 50us;

tavhpt::DCB InitialSettings() {
  tavhpt::DCB d{};
  d.DCBlength = sizeof d;
  d.BaudRate = 0;                     // the link's own business; the library never reads it
  d.Flags = 0x1 | tavhpt::DCB_fNull;  // binary mode; a terminal port drops NULs
  d.ByteSize = 8;
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
  return d;
}

}  // namespace

Port::Impl::Impl(std::unique_ptr<Link> l, PortOptions o)
    : link(std::move(l)), options(o), settings(InitialSettings()) {
  if (options.tickMs == 0) options.tickMs = 1;
  created = Now();
  lastActivity = created;
  lastHeard = created;
  win::Loop& loop = win::Loop::Get();
  const int readFd = link->ReadFd();
  const int writeFd = link->WriteFd();
  if (readFd >= 0) {
    readWatcher = loop.AddWatcher(readFd, POLLIN, [this, same = readFd == writeFd](short ev) {
      if (ev & POLLNVAL) return LoseCarrier();
      if (ev & (POLLIN | POLLHUP | POLLERR)) Fill();
      if (same && (ev & (POLLOUT | POLLERR))) Flush();
    });
    if (writeFd != readFd) {
      writeWatcher = loop.AddWatcher(writeFd, 0, [this](short ev) {
        if (ev & POLLNVAL) return LoseCarrier();
        Flush();
      });
    }
  } else {
    link->SetWakeup([this] { ScheduleService(); });
    ScheduleService();
  }
  idleHook = loop.AddIdleHook([this] { OnIdle(); });
}

Port::Impl::~Impl() {
  win::Loop& loop = win::Loop::Get();
  if (readWatcher) loop.RemoveWatcher(readWatcher);
  if (writeWatcher) loop.RemoveWatcher(writeWatcher);
  loop.RemoveIdleHook(idleHook);
  for (int timer : {serviceTimer, markerTimer, tickTimer, readPauseTimer}) {
    if (timer) loop.CancelTimer(timer);
  }
  link->SetWakeup(nullptr);
}

win::Nanos Port::Impl::Now() const { return win::Loop::Get().PassTime(); }

void Port::Impl::Fill() {
  while (!lost && rx.size() < kReceiveQueueLimit) {
    const std::size_t room = kReceiveQueueLimit - rx.size();
    unsigned char* at = rx.Reserve(room);
    const ssize_t n = link->Read(at, room);
    if (n <= 0) {
      rx.Commit(room, 0);
      if (n < 0) LoseCarrier();
      break;
    }
    const auto got = static_cast<std::size_t>(n);
    Trace('<', at, got);
    bytesIn += got;
    lastActivity = Now();
    lastHeard = lastActivity;
    const std::size_t kept =
        dropNul ? static_cast<std::size_t>(std::remove(at, at + got, 0) - at) : got;
    rx.Commit(room, kept);
    if (kept > 0) changed = true;
    if (got < room) {  // the link had no more for now
      PauseReading();
      break;
    }
  }
  UpdateInterest();
}

void Port::Impl::Flush() {
  while (!lost && !tx.empty()) {
    const std::size_t before = tx.size();
    const ssize_t n = link->Write(tx.data(), before);
    if (n < 0) {
      LoseCarrier();
      break;
    }
    if (n == 0) break;
    const auto sent = static_cast<std::size_t>(n);
    Trace('>', tx.data(), sent);
    bytesOut += sent;
    lastActivity = Now();
    tx.Consume(sent);
    EndReadPause();  // an answer to what we sent must not wait
    if (before > kSendLowWater && tx.size() <= kSendLowWater) changed = true;
    if (sent < before) break;  // the link is full for now
  }
  UpdateInterest();
}

void Port::Impl::PauseReading() {
  // On a virtual clock nobody is woken, and a pause would only hold time back.
  if (!readWatcher || readPauseTimer || win::Loop::Get().GetClock().IsVirtual()) return;
  // At its end the bytes are read at once, not after a poll that would only
  // find them there.
  readPauseTimer = win::Loop::Get().AddTimer(kReadPause, win::Nanos(0), [this] {
    readPauseTimer = 0;
    Fill();
  });
}

void Port::Impl::EndReadPause() {
  if (!readPauseTimer) return;
  win::Loop::Get().CancelTimer(readPauseTimer);
  readPauseTimer = 0;
}

void Port::Impl::UpdateInterest() {
  if (!readWatcher) return;
  const short in = !lost && !readPauseTimer && rx.size() < kReceiveQueueLimit ? POLLIN : 0;
  const short out = !lost && !tx.empty() ? POLLOUT : 0;
  win::Loop& loop = win::Loop::Get();
  if (writeWatcher) {
    loop.SetWatcherEvents(readWatcher, in);
    loop.SetWatcherEvents(writeWatcher, out);
  } else {
    loop.SetWatcherEvents(readWatcher, static_cast<short>(in | out));
  }
}

void Port::Impl::Service() {
  serviceWanted = false;
  Fill();
  Flush();
}

void Port::Impl::ScheduleService() {
  serviceWanted = true;
  if (serviceTimer) return;
  serviceTimer = win::Loop::Get().AddTimer(win::Nanos(0), win::Nanos(0), [this] {
    serviceTimer = 0;
    if (serviceWanted) Service();
  });
}

void Port::Impl::LoseCarrier() {
  if (lost) return;
  lost = true;
  tx.Clear();
  UpdateInterest();
  ReportLoss();
}

void Port::Impl::ReportLoss() {
  if (!lost || lossReported || !notifyWindow) return;
  lossReported = win::PostMessageA(notifyWindow, tavhpt::MSG_CARRIER, 0, 0) != 0;
}

std::size_t Port::Impl::Take(void* buffer, std::size_t count) {
  const std::size_t n = std::min(count, rx.size());
  if (n == 0) return 0;
  const bool wasFull = rx.size() >= kReceiveQueueLimit;
  if (buffer != nullptr) std::memcpy(buffer, rx.data(), n);
  if (keeping) keptBytes.insert(keptBytes.end(), rx.data(), rx.data() + n);
  rx.Consume(n);
  if (!rx.empty()) changed = true;
  if (wasFull) {
    if (readWatcher) {
      UpdateInterest();
    } else {
      ScheduleService();
    }
  }
  return n;
}

void Port::Impl::OnIdle() {
  if (serviceWanted) Service();
  if (!changed || posted || !notifyWindow) return;
  changed = false;
  const auto waiting = static_cast<win::LPARAM>(rx.size() & 0xFFFF);
  if (!win::PostMessageA(notifyWindow, tavhpt::MSG_DATA, mode, waiting)) return;
  posted = true;
  markerTimer = win::Loop::Get().AddTimer(win::Nanos(0), win::Nanos(0), [this] {
    markerTimer = 0;
    posted = false;
  });
}

void Port::Impl::OnTick() {
  if (!lost && !link->CarrierPresent()) LoseCarrier();
  win::PostMessageA(tickWindow, tavhpt::MSG_TICK, tickId, 0);
}

bool Port::Impl::StartTick(win::HWND window, win::DWORD id) {
  if (!window) return false;
  if (tickTimer) win::Loop::Get().CancelTimer(tickTimer);
  tickWindow = window;
  tickId = id;
  const win::Nanos period = std::chrono::milliseconds(options.tickMs);
  tickTimer = win::Loop::Get().AddTimer(period, period, [this] { OnTick(); });
  return true;
}

bool Port::Impl::StopTick(win::HWND window, win::DWORD id) {
  if (!tickTimer || window != tickWindow || id != tickId) return false;
  win::Loop::Get().CancelTimer(tickTimer);
  tickTimer = 0;
  tickWindow = nullptr;
  return true;
}

void Port::Impl::SetNotifyWindow(win::HWND window) {
  notifyWindow = window;
  ReportLoss();
}

bool Port::Impl::DrainSend(win::Nanos limit) {
  win::Clock& clock = win::Loop::Get().GetClock();
  const win::Nanos deadline = clock.Now() + limit;
  for (;;) {
    Flush();
    if (lost) return false;
    if (tx.empty()) return true;
    const win::Nanos now = clock.Now();
    if (now >= deadline) return false;
    const win::Nanos slice = std::min(deadline - now, kDrainSlice);
    bool moved;
    if (link->WriteFd() >= 0) {
      pollfd p{link->WriteFd(), POLLOUT, 0};
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(slice).count();
      moved = poll(&p, 1, static_cast<int>(ms)) > 0;
    } else {
      // The reader may be another port on this loop: let it take bytes.
      const std::size_t before = tx.size();
      win::Loop::Get().Pump();
      Flush();
      moved = tx.size() != before;
      if (!moved && !clock.IsVirtual()) std::this_thread::sleep_for(1ms);
    }
    if (!moved && clock.IsVirtual()) clock.AdvanceTo(now + slice);
  }
}

// ---- Port --------------------------------------------------------------------

Port::Port(std::unique_ptr<Link> link, PortOptions options)
    : impl_(std::make_unique<Impl>(std::move(link), options)) {}

Port::~Port() {
  if (current == this) current = nullptr;
}

void Port::SetCurrent(Port* port) { current = port; }
Port* Port::Current() { return current; }

std::size_t Port::ReceiveQueued() const { return impl_->rx.size(); }
std::size_t Port::SendQueued() const { return impl_->tx.size(); }
bool Port::CarrierLost() const { return impl_->lost; }

void Port::Hangup() { impl_->LoseCarrier(); }
std::uint64_t Port::BytesIn() const { return impl_->bytesIn; }
std::uint64_t Port::BytesOut() const { return impl_->bytesOut; }
win::Nanos Port::LastActivity() const { return impl_->lastActivity; }
win::Nanos Port::LastHeard() const { return impl_->lastHeard; }
bool Port::DrainSend(win::Nanos limit) { return impl_->DrainSend(limit); }
Link& Port::GetLink() { return *impl_->link; }
Port::Impl& Port::Internals() { return *impl_; }

}  // namespace host
