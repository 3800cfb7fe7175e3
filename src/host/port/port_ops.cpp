// The port library's operations by ordinal, on the current port.
#include "host/port/port_internal.h"

namespace tavhpt {
namespace {

host::Port::Impl* Current() {
  host::Port* port = host::Port::Current();
  return port ? &port->Internals() : nullptr;
}

// Callers take the settings record as always there; without a port they get
// this one, whose changes go nowhere.
DCB detachedSettings{};

}  // namespace

// port library, ordinal 16
int SendBytes(const void* buffer, DWORD count) {
  host::Port::Impl* p = Current();
  if (!p || p->lost || (!buffer && count != 0)) return 0;
  p->tx.Append(buffer, count);
  if (!p->holdSends) p->Flush();
  return p->lost ? 0 : 1;
}

void HoldSends(bool hold) {
  host::Port::Impl* p = Current();
  if (!p) return;
  p->holdSends = hold;
  if (!hold) p->Flush();
}

DWORD DropUnsent() {
  host::Port::Impl* p = Current();
  if (!p) return 0;
  const auto dropped = static_cast<DWORD>(p->tx.size());
  p->tx.Clear();
  p->link->DiscardOutput();
  return dropped;
}

DWORD DropWaiting() {
  // Rounds of one receive queue's worth: a line that never stops sending
  // is not read for ever.
  constexpr int kRounds = 4;
  host::Port::Impl* p = Current();
  if (!p) return 0;
  DWORD dropped = 0;
  for (int i = 0; i < kRounds; ++i) {
    p->Fill();
    const std::size_t waiting = p->rx.size();
    if (waiting == 0) break;
    dropped += static_cast<DWORD>(p->Take(nullptr, waiting));
  }
  return dropped;
}

// port library, ordinal 17
int ReadBytes(void* buffer, DWORD count) {
  host::Port::Impl* p = Current();
  if (!p || (!buffer && count != 0)) return -1;
  if (p->rx.empty() && p->lost) return -1;
  return static_cast<int>(p->Take(buffer, count));
}

// port library, ordinal 19
int ReadByte() {
  host::Port::Impl* p = Current();
  unsigned char b = 0;
  if (!p || p->Take(&b, 1) == 0) return -1;
  return b;
}

DWORD PeekBytes(const unsigned char** data) {
  host::Port::Impl* p = Current();
  if (!p || !data || p->rx.empty()) return 0;
  *data = p->rx.data();
  return static_cast<DWORD>(p->rx.size());
}

DWORD SkipBytes(DWORD count) {
  host::Port::Impl* p = Current();
  return p ? static_cast<DWORD>(p->Take(nullptr, count)) : 0;
}

void KeepTaken(bool keep) {
  host::Port::Impl* p = Current();
  if (!p) return;
  p->keeping = keep;
  p->keptBytes.clear();
}

void PutBackKept() {
  host::Port::Impl* p = Current();
  if (!p) return;
  p->rx.Prepend(p->keptBytes.data(), p->keptBytes.size());
  if (!p->rx.empty()) p->changed = true;
  p->keeping = false;
  p->keptBytes.clear();
}

// port library, ordinal 36
int QueueSize(DWORD* count, int kind) {
  host::Port::Impl* p = Current();
  if (!p || !count) return 0;
  if (kind == KND_TAVHPT_RECVQUE) {
    *count = static_cast<DWORD>(p->rx.size());
    return 1;
  }
  if (kind == KND_TAVHPT_SENDQUE) {
    // Push out what can go now, so that a caller waiting for the queue to
    // empty (the cancel's CAN before the window closes) sees it move.
    p->Flush();
    *count = static_cast<DWORD>(p->tx.size());
    return 1;
  }
  return 0;
}

// port library, ordinal 21
DCB* GetSettings() {
  host::Port::Impl* p = Current();
  return p ? &p->settings : &detachedSettings;
}

// port library, ordinal 22
int ApplySettings() {
  host::Port::Impl* p = Current();
  if (!p) return 0;
  p->dropNul = (p->settings.Flags & DCB_fNull) != 0;
  p->evtChar = p->settings.EvtChar;
  return 1;
}

// port library, ordinal 32
win::HWND SetNotifyWindow(win::HWND window, int) {
  host::Port::Impl* p = Current();
  if (!p) return nullptr;
  const win::HWND previous = p->notifyWindow;
  p->SetNotifyWindow(window);
  return previous;
}

// port library, ordinal 33
void SetTransferMode(DWORD mode) {
  if (host::Port::Impl* p = Current()) p->mode = mode;
}

// port library, ordinal 26
int StartTick(win::HWND window, DWORD id, int, int, int, int, int) {
  host::Port::Impl* p = Current();
  return p && p->StartTick(window, id) ? 1 : 0;
}

// port library, ordinal 27
int StopTick(win::HWND window, DWORD id) {
  host::Port::Impl* p = Current();
  return p && p->StopTick(window, id) ? 1 : 0;
}

// port library, ordinal 5: nothing is pending at the end of a call here.
int EndCall(DWORD* a, DWORD* b) {
  if (a) *a = 0;
  if (b) *b = 0;
  return 1;
}

}  // namespace tavhpt
