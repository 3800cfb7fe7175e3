// The port library's operations by ordinal, on the open COM port.
#include <algorithm>
#include <cstring>

#include "host/port/win32/com_port.h"

namespace tavhpt {
namespace {

constexpr UINT kTickMs = 10;  // as on Linux: engines step 100 times a second on a quiet line

// Callers take the settings record as always there; without a port they get
// this one, whose changes go nowhere.
DCB detachedSettings{};

std::size_t Waiting(const ComPort* p) { return p->rx.size() - p->rxHead; }

// Takes up to `count` bytes from the receive queue (into `out` unless null).
DWORD Take(ComPort* p, void* out, DWORD count) {
  GatherIncoming(p);
  const auto n = static_cast<DWORD>(std::min<std::size_t>(count, Waiting(p)));
  if (n == 0) return 0;
  if (out) std::memcpy(out, p->rx.data() + p->rxHead, n);
  if (p->keeping) {
    const unsigned char* taken = p->rx.data() + p->rxHead;
    p->kept.insert(p->kept.end(), taken, taken + n);
  }
  p->rxHead += n;
  EnterCriticalSection(&p->lock);
  p->rxTotal -= n;
  LeaveCriticalSection(&p->lock);
  if (Waiting(p) > 0) p->changed = true;  // bytes taken while others wait
  WakeIo(p);                              // room again for the reader
  KickPort(p);
  return n;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  ComPort* p = CurrentComPort();
  if (p && p->tickWindow) PostMessageA(p->tickWindow, MSG_TICK, p->tickId, 0);
}

}  // namespace

// port library, ordinal 16
int SendBytes(const void* buffer, DWORD count) {
  ComPort* p = CurrentComPort();
  if (!p || (!buffer && count != 0)) return 0;
  EnterCriticalSection(&p->lock);
  const bool lost = p->lost;
  if (!lost) {
    const auto* b = static_cast<const unsigned char*>(buffer);
    p->tx.insert(p->tx.end(), b, b + count);
  }
  LeaveCriticalSection(&p->lock);
  if (lost) return 0;
  if (!p->holdSends) WakeIo(p);
  return 1;
}

void HoldSends(bool hold) {
  ComPort* p = CurrentComPort();
  if (!p) return;
  p->holdSends = hold;
  if (!hold) WakeIo(p);
}

DWORD DropUnsent() {
  ComPort* p = CurrentComPort();
  if (!p) return 0;
  EnterCriticalSection(&p->lock);
  const auto dropped = static_cast<DWORD>(p->tx.size());
  p->tx.clear();
  LeaveCriticalSection(&p->lock);
  PurgeComm(p->device, PURGE_TXCLEAR);
  return dropped;
}

DWORD DropWaiting() {
  ComPort* p = CurrentComPort();
  if (!p) return 0;
  PurgeComm(p->device, PURGE_RXCLEAR);
  DWORD dropped = 0;
  // What the I/O thread had read already goes too; a line that never stops
  // sending is not read for ever.
  for (int round = 0; round < 4; ++round) {
    const DWORD n = Take(p, nullptr, static_cast<DWORD>(Waiting(p)));
    if (n == 0) break;
    dropped += n;
  }
  return dropped;
}

void KeepTaken(bool keep) {
  ComPort* p = CurrentComPort();
  if (!p) return;
  p->keeping = keep;
  p->kept.clear();
}

void PutBackKept() {
  ComPort* p = CurrentComPort();
  if (!p) return;
  const std::size_t n = p->kept.size();
  if (n > 0) {
    // In front of what waits, in the order they came.
    if (p->rxHead >= n) {
      p->rxHead -= n;
      std::copy(p->kept.begin(), p->kept.end(),
                p->rx.begin() + static_cast<std::ptrdiff_t>(p->rxHead));
    } else {
      p->rx.erase(p->rx.begin(), p->rx.begin() + static_cast<std::ptrdiff_t>(p->rxHead));
      p->rx.insert(p->rx.begin(), p->kept.begin(), p->kept.end());
      p->rxHead = 0;
    }
    EnterCriticalSection(&p->lock);
    p->rxTotal += n;
    LeaveCriticalSection(&p->lock);
    p->changed = true;
    KickPort(p);
  }
  p->keeping = false;
  p->kept.clear();
}

// port library, ordinal 17
int ReadBytes(void* buffer, DWORD count) {
  ComPort* p = CurrentComPort();
  if (!p || (!buffer && count != 0)) return -1;
  GatherIncoming(p);
  if (Waiting(p) == 0 && p->lost) return -1;
  return static_cast<int>(Take(p, buffer, count));
}

// port library, ordinal 19
int ReadByte() {
  ComPort* p = CurrentComPort();
  unsigned char b = 0;
  if (!p || Take(p, &b, 1) == 0) return -1;
  return b;
}

DWORD PeekBytes(const unsigned char** data) {
  ComPort* p = CurrentComPort();
  if (!p || !data) return 0;
  GatherIncoming(p);
  *data = p->rx.data() + p->rxHead;
  return static_cast<DWORD>(Waiting(p));
}

DWORD SkipBytes(DWORD count) {
  ComPort* p = CurrentComPort();
  return p ? Take(p, nullptr, count) : 0;
}

// port library, ordinal 36
int QueueSize(DWORD* count, int kind) {
  ComPort* p = CurrentComPort();
  if (!p || !count) return 0;
  if (kind == KND_TAVHPT_RECVQUE) {
    GatherIncoming(p);
    *count = static_cast<DWORD>(Waiting(p));
    return 1;
  }
  if (kind != KND_TAVHPT_SENDQUE) return 0;
  WakeIo(p);  // as on Linux, asking writes what was held
  COMSTAT stat{};
  DWORD errors = 0;
  const DWORD inDriver = ClearCommError(p->device, &errors, &stat) ? stat.cbOutQue : 0;
  EnterCriticalSection(&p->lock);
  *count = static_cast<DWORD>(p->tx.size() + p->txInFlight) + inDriver;
  LeaveCriticalSection(&p->lock);
  return 1;
}

// port library, ordinal 21
DCB* GetSettings() {
  ComPort* p = CurrentComPort();
  return p ? &p->settings : &detachedSettings;
}

// port library, ordinal 22: fNull takes effect (the port drops NULs itself);
// the event character has no use here.
int ApplySettings() {
  ComPort* p = CurrentComPort();
  if (!p) return 0;
  EnterCriticalSection(&p->lock);
  p->dropNul = (p->settings.Flags & DCB_fNull) != 0;
  LeaveCriticalSection(&p->lock);
  return 1;
}

// port library, ordinal 32
win::HWND SetNotifyWindow(win::HWND window, int) {
  ComPort* p = CurrentComPort();
  if (!p) return nullptr;
  const win::HWND previous = p->notifyWindow;
  p->notifyWindow = window;
  p->posted = false;
  p->changed = true;  // the new window hears at once what waits
  KickPort(p);
  return previous;
}

// port library, ordinal 33
void SetTransferMode(DWORD mode) {
  if (ComPort* p = CurrentComPort()) p->mode = mode;
}

// port library, ordinal 26
int StartTick(win::HWND window, DWORD id, int, int, int, int, int) {
  ComPort* p = CurrentComPort();
  if (!p) return 0;
  if (p->tickTimer) KillTimer(nullptr, p->tickTimer);
  p->tickWindow = window;
  p->tickId = id;
  p->tickTimer = SetTimer(nullptr, 0, kTickMs, Tick);
  return p->tickTimer ? 1 : 0;
}

// port library, ordinal 27
int StopTick(win::HWND window, DWORD id) {
  ComPort* p = CurrentComPort();
  if (!p || !p->tickTimer || window != p->tickWindow || id != p->tickId) return 0;
  KillTimer(nullptr, p->tickTimer);
  p->tickTimer = 0;
  p->tickWindow = nullptr;
  return 1;
}

// port library, ordinal 5: nothing is pending at the end of a call here.
int EndCall(DWORD* a, DWORD* b) {
  if (a) *a = 0;
  if (b) *b = 0;
  return 1;
}

}  // namespace tavhpt
