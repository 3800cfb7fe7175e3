// The COM port: opening, the I/O thread and the notification policy (see
// com_port.h).
#include "host/port/win32/com_port.h"

#include <algorithm>
#include <string>

#include "host/port/win32/tavhpt32.h"

namespace tavhpt {
namespace {

constexpr UINT kKick = WM_APP + 1;    // run the notification policy
constexpr UINT kMarker = WM_APP + 2;  // our last notification has been handed out
constexpr const char* kWindowClass = "TavHptPort";

// One read asks for at most this much: a burst of a fast line in one call.
constexpr DWORD kReadChunk = 4096;
// A read that came back empty is issued again after this pause: short
// beside any time-out of the engines, long enough that the thread idles.
constexpr DWORD kEmptyReadPauseMs = 1;

ComPort* current = nullptr;

void Lock(ComPort* p) { EnterCriticalSection(&p->lock); }
void Unlock(ComPort* p) { LeaveCriticalSection(&p->lock); }

void PostNotification(ComPort* p) {
  if (p->lost && !p->lossReported && p->notifyWindow) {
    p->lossReported = PostMessageA(p->notifyWindow, MSG_CARRIER, 0, 0) != 0;
  }
  if (!p->changed || p->posted || !p->notifyWindow) return;
  Lock(p);
  const auto waiting = static_cast<LPARAM>(std::min<std::size_t>(p->rxTotal, 0xFFFF));
  Unlock(p);
  if (!PostMessageA(p->notifyWindow, MSG_DATA, p->mode, waiting)) return;
  p->changed = false;
  p->posted = true;
  PostMessageA(p->window, kMarker, 0, 0);
}

// Posted messages come before input, paint and timers; while the line keeps
// the notifications coming, those would wait for its end (a press of the
// progress window's Cancel, the tick, a time-out). So between two
// notifications, while no engine is in a step, what of them is due is
// handled first. The count only bounds a flood of input.
void LetOthersThrough() {
  constexpr int kMostAtOnce = 64;
  MSG m;
  for (int i = 0; i < kMostAtOnce; ++i) {
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT | PM_QS_PAINT) &&
        !PeekMessageA(&m, nullptr, win::WM_TIMER, win::WM_TIMER, PM_REMOVE)) {
      return;
    }
    if (m.message == win::WM_QUIT) {  // taken whatever the filter: it is the caller's
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

LRESULT CALLBACK PortWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  ComPort* p = current;
  if (!p || hwnd != p->window) return DefWindowProcA(hwnd, msg, wp, lp);
  if (msg == kKick) {
    Lock(p);
    p->kickQueued = false;
    Unlock(p);
    GatherIncoming(p);
    PostNotification(p);
    return 0;
  }
  if (msg == kMarker) {
    p->posted = false;
    LetOthersThrough();
    if (current != p) return 0;  // closed meanwhile
    GatherIncoming(p);
    PostNotification(p);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

void MarkLost(ComPort* p) {
  Lock(p);
  p->lost = true;
  Unlock(p);
  KickPort(p);
}

// Bytes read: into the receive queue, less the NULs while they are dropped.
void Received(ComPort* p, const unsigned char* data, DWORD count) {
  if (count == 0) return;
  Lock(p);
  for (DWORD i = 0; i < count; ++i) {
    if (data[i] == 0 && p->dropNul) continue;
    p->incoming.push_back(data[i]);
    ++p->rxTotal;
  }
  Unlock(p);
  KickPort(p);
}

// Bytes written: gone from the front of what was handed to the system.
void Written(ComPort* p, std::vector<unsigned char>& writeBuf, DWORD count) {
  const std::size_t put = std::min<std::size_t>(count, writeBuf.size());
  writeBuf.erase(writeBuf.begin(), writeBuf.begin() + static_cast<std::ptrdiff_t>(put));
  Lock(p);
  p->txInFlight = writeBuf.size();
  const std::size_t after = writeBuf.size() + p->tx.size();
  Unlock(p);
  if (after <= host::kSendLowWater && after + put > host::kSendLowWater) KickPort(p);
}

// The I/O thread: one overlapped read and one overlapped write at a time.
// An operation that completes at once gives its count there and then (the
// overlapped result of such a one is not to be relied on); one that is
// pending completes through its event. A read that ends empty (a line with
// nothing to say) is issued again after kEmptyReadPauseMs, so that the
// thread never spins.
DWORD WINAPI IoThread(void* arg) {
  auto* p = static_cast<ComPort*>(arg);
  OVERLAPPED readOv{};
  OVERLAPPED writeOv{};
  readOv.hEvent = CreateEventA(nullptr, win::TRUE, win::FALSE, nullptr);
  writeOv.hEvent = CreateEventA(nullptr, win::TRUE, win::FALSE, nullptr);
  std::vector<unsigned char> readBuf(kReadChunk);
  std::vector<unsigned char> writeBuf;
  bool reading = false;
  bool writing = false;
  DWORD pauseMs = 0;  // after an empty read
  for (;;) {
    Lock(p);
    const bool stop = p->stopping;
    const bool lost = p->lost;
    const std::size_t room =
        host::kReceiveQueueLimit - std::min(host::kReceiveQueueLimit, p->rxTotal);
    if (!writing && !p->tx.empty()) {
      writeBuf.insert(writeBuf.end(), p->tx.begin(), p->tx.end());
      p->tx.clear();
      p->txInFlight = writeBuf.size();
    }
    Unlock(p);
    if (stop) break;
    if (!lost && !reading && room > 0 && pauseMs == 0) {
      ResetEvent(readOv.hEvent);
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(room, kReadChunk));
      DWORD got = 0;
      if (ReadFile(p->device, readBuf.data(), want, &got, &readOv)) {
        Received(p, readBuf.data(), got);
        if (got == 0) pauseMs = kEmptyReadPauseMs;
        continue;
      }
      if (GetLastError() != ERROR_IO_PENDING) {
        MarkLost(p);
        continue;
      }
      reading = true;
    }
    if (!lost && !writing && !writeBuf.empty()) {
      ResetEvent(writeOv.hEvent);
      DWORD put = 0;
      if (WriteFile(p->device, writeBuf.data(), static_cast<DWORD>(writeBuf.size()), &put,
                    &writeOv)) {
        Written(p, writeBuf, put);
        continue;
      }
      if (GetLastError() != ERROR_IO_PENDING) {
        MarkLost(p);
        continue;
      }
      writing = true;
    }
    // Only a pending operation's event is waited for: one that completed at
    // once may have left its event set.
    HANDLE events[3] = {p->wake, nullptr, nullptr};
    DWORD count = 1;
    const DWORD readIndex = reading ? count++ : 0;
    const DWORD writeIndex = writing ? count++ : 0;
    if (reading) events[readIndex] = readOv.hEvent;
    if (writing) events[writeIndex] = writeOv.hEvent;
    const DWORD n = WaitForMultipleObjects(count, events, win::FALSE, pauseMs ? pauseMs : INFINITE);
    if (n == WAIT_TIMEOUT) pauseMs = 0;
    if (reading && n == WAIT_OBJECT_0 + readIndex) {
      DWORD got = 0;
      reading = false;
      if (!GetOverlappedResult(p->device, &readOv, &got, win::FALSE)) {
        MarkLost(p);
        continue;
      }
      Received(p, readBuf.data(), got);
      if (got == 0) pauseMs = kEmptyReadPauseMs;
    } else if (writing && n == WAIT_OBJECT_0 + writeIndex) {
      DWORD put = 0;
      writing = false;
      if (!GetOverlappedResult(p->device, &writeOv, &put, win::FALSE)) {
        MarkLost(p);
        continue;
      }
      Written(p, writeBuf, put);
    }
  }
  CancelIo(p->device);
  if (reading) WaitForSingleObject(readOv.hEvent, INFINITE);
  if (writing) WaitForSingleObject(writeOv.hEvent, INFINITE);
  CloseHandle(readOv.hEvent);
  CloseHandle(writeOv.hEvent);
  return 0;
}

bool ConfigureDevice(HANDLE device, DWORD baud) {
  ::DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(device, &dcb)) return false;
  dcb.BaudRate = baud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = win::TRUE;
  dcb.fParity = win::FALSE;
  dcb.fOutxCtsFlow = win::FALSE;
  dcb.fOutxDsrFlow = win::FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = win::FALSE;
  dcb.fOutX = win::FALSE;
  dcb.fInX = win::FALSE;
  dcb.fNull = win::FALSE;  // NULs are dropped by the port itself, while fNull is set
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = win::FALSE;
  if (!SetCommState(device, &dcb)) return false;
  // A read takes what is there; Wine keeps it pending until a byte comes.
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;
  return SetCommTimeouts(device, &t) != 0;
}

DCB InitialSettings(DWORD baud) {
  DCB d{};
  d.DCBlength = sizeof d;
  d.BaudRate = baud;
  d.Flags = 0x1 | DCB_fNull;  // binary mode; a terminal port drops NULs
  d.ByteSize = 8;
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
  return d;
}

}  // namespace

ComPort* CurrentComPort() { return current; }

void GatherIncoming(ComPort* p) {
  Lock(p);
  if (!p->incoming.empty()) {
    if (p->rxHead > 0 && p->rxHead == p->rx.size()) {
      p->rx.clear();
      p->rxHead = 0;
    }
    p->rx.insert(p->rx.end(), p->incoming.begin(), p->incoming.end());
    p->incoming.clear();
    p->changed = true;
  }
  Unlock(p);
}

void KickPort(ComPort* p) {
  Lock(p);
  const bool post = !p->kickQueued;
  p->kickQueued = true;
  Unlock(p);
  if (post) PostMessageA(p->window, kKick, 0, 0);
}

void WakeIo(ComPort* p) { SetEvent(p->wake); }

}  // namespace tavhpt

using tavhpt::ComPort;

extern "C" int TavHptOpen(const char* name, DWORD baud, HWND notify) {
  if (tavhpt::current || !name) return 0;
  // "COM10" and beyond are reached only through the device namespace.
  const std::string path = std::string("\\\\.\\") + name;
  HANDLE device = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (device == INVALID_HANDLE_VALUE) return 0;
  if (!tavhpt::ConfigureDevice(device, baud)) {
    CloseHandle(device);
    return 0;
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = tavhpt::PortWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = tavhpt::kWindowClass;
  RegisterClassA(&wc);  // fails harmlessly when a port was open before
  auto* p = new ComPort;
  InitializeCriticalSection(&p->lock);
  p->device = device;
  p->settings = tavhpt::InitialSettings(baud);
  p->notifyWindow = notify;
  p->window = CreateWindowExA(0, tavhpt::kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
  p->wake = CreateEventA(nullptr, win::FALSE, win::FALSE, nullptr);
  tavhpt::current = p;
  p->thread = CreateThread(nullptr, 0, tavhpt::IoThread, p, 0, nullptr);
  if (!p->window || !p->wake || !p->thread) {
    TavHptClose();
    return 0;
  }
  return 1;
}

extern "C" void TavHptClose() {
  ComPort* p = tavhpt::current;
  if (!p) return;
  if (p->thread) {
    EnterCriticalSection(&p->lock);
    p->stopping = true;
    LeaveCriticalSection(&p->lock);
    SetEvent(p->wake);
    WaitForSingleObject(p->thread, INFINITE);
    CloseHandle(p->thread);
  }
  if (p->tickTimer) KillTimer(nullptr, p->tickTimer);
  tavhpt::current = nullptr;
  if (p->window) DestroyWindow(p->window);
  if (p->wake) CloseHandle(p->wake);
  CloseHandle(p->device);
  DeleteCriticalSection(&p->lock);
  delete p;
}
