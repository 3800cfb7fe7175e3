// The caller's window and the loop that runs a transfer on it, blocking
// (TavZmdRun) or a step at a time for a caller's own poll loop.
//
// A transfer runs exactly while the session record holds its window; the
// window's destruction, which sends the final notification, clears it. So
// the loop stops once the record is empty after a message. A ZMODEM send
// handed over to XMODEM creates the XMODEM transfer's window inside the
// same message that destroyed its own, so the loop goes on through it.
//
// The step form mirrors the loop's descriptors into an epoll set, whose one
// descriptor the caller watches; each step dispatches what is due until the
// loop has nothing ready, then brings the set up to date.
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

#include "caller/caller_internal.h"
#include "host/progress/progress.h"
#include "platform/loop.h"
#include "session/tavzmd_data.h"

namespace {

constexpr const char* kClassName = "TavZmdCaller";
// A step hands control back after this long even while work keeps coming,
// so that a caller's own descriptors and timers are not starved.
constexpr std::chrono::milliseconds kStepSlice{20};
// Without a timer there is no deadline; the caller looks again after this.
constexpr int kLongestWaitMs = 60000;
// The caller's poll counts in milliseconds; shorter waits the step makes.
constexpr win::Nanos kShortestWait = std::chrono::milliseconds(1);

struct Listener {
  TavZmdMessageFn onMessage;
  void* user;
};
std::map<win::HWND, Listener> listeners;

win::LRESULT CallerProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_NCDESTROY) listeners.erase(hwnd);
  if (msg >= win::WM_USER) {
    auto it = listeners.find(hwnd);
    if (it != listeners.end() && it->second.onMessage) {
      it->second.onMessage(it->second.user, msg, wp, lp);
      return 0;
    }
  }
  return win::DefWindowProcA(hwnd, msg, wp, lp);
}

using caller::TransferRunning;

// The epoll set of the step form: its descriptor, the events each watched
// descriptor is registered with, and whether one cannot be registered (a
// regular file, which is always ready: the step must not wait then).
struct StepSet {
  int fd = -1;
  std::map<int, short> registered;
  bool alwaysReady = false;
};
StepSet stepSet;

std::uint32_t EpollEvents(short events) {
  std::uint32_t out = 0;
  if (events & POLLIN) out |= EPOLLIN;
  if (events & POLLOUT) out |= EPOLLOUT;
  if (events & POLLPRI) out |= EPOLLPRI;
  return out;
}

void SyncStepSet() {
  StepSet& set = stepSet;
  if (set.fd < 0) set.fd = ::epoll_create1(EPOLL_CLOEXEC);
  if (set.fd < 0) return;
  std::map<int, short> wanted;
  for (const auto& [fd, events] : win::Loop::Get().WatchedDescriptors()) wanted[fd] = events;
  for (auto it = set.registered.begin(); it != set.registered.end();) {
    if (wanted.count(it->first) != 0) {
      ++it;
      continue;
    }
    ::epoll_ctl(set.fd, EPOLL_CTL_DEL, it->first, nullptr);
    it = set.registered.erase(it);
  }
  set.alwaysReady = false;
  for (const auto& [fd, events] : wanted) {
    auto it = set.registered.find(fd);
    if (it != set.registered.end() && it->second == events) continue;
    epoll_event ev{};
    ev.events = EpollEvents(events);
    ev.data.fd = fd;
    int rc =
        ::epoll_ctl(set.fd, it == set.registered.end() ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &ev);
    // A descriptor closed and reopened under the same number is new to epoll.
    if (rc != 0 && errno == EEXIST) rc = ::epoll_ctl(set.fd, EPOLL_CTL_MOD, fd, &ev);
    if (rc != 0 && errno == ENOENT) rc = ::epoll_ctl(set.fd, EPOLL_CTL_ADD, fd, &ev);
    if (rc != 0) {
      set.alwaysReady = true;
      set.registered.erase(fd);
      continue;
    }
    set.registered[fd] = events;
  }
}

// Time to the loop's next deadline (none: the longest wait).
win::Nanos UntilNextDeadline() {
  win::Loop& loop = win::Loop::Get();
  const std::optional<win::Nanos> deadline = loop.NextDeadline();
  if (!deadline) return std::chrono::milliseconds(kLongestWaitMs);
  return std::max(win::Nanos(0), *deadline - loop.GetClock().Now());
}

int Milliseconds(win::Nanos wait) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  return ms > kLongestWaitMs ? kLongestWaitMs : static_cast<int>(ms);
}

// Waits on the step set for a deadline closer than a millisecond, which
// the caller's poll could only round up to one: the port's pause between
// reads is 50 us, and a millisecond after every short read would halve a
// fast line's throughput.
void WaitBriefly(win::Nanos wait) {
  const timespec ts{0, static_cast<long>(wait.count())};
  pollfd p{stepSet.fd, POLLIN, 0};
  ::ppoll(&p, 1, &ts, nullptr);
}

// One step of the loop while `running` holds: dispatches what is due until
// nothing is ready, then says how long the caller may wait (-1: no longer
// running, or the loop was told to quit).
template <typename Running>
int Step(Running running) {
  const auto begin = std::chrono::steady_clock::now();
  win::MSG msg{};
  while (running()) {
    if (std::chrono::steady_clock::now() - begin >= kStepSlice) {
      SyncStepSet();
      return 0;
    }
    if (win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
      if (msg.message == win::WM_QUIT) return -1;
      win::DispatchMessageA(&msg);
      continue;
    }
    SyncStepSet();
    if (stepSet.alwaysReady) return 0;
    const win::Nanos wait = UntilNextDeadline();
    if (wait >= kShortestWait) return Milliseconds(wait);
    WaitBriefly(wait);
  }
  return -1;
}

TavZmdWindow MakeWindow(TavZmdLine* line, TavZmdMessageFn onMessage, void* user) {
  caller::FinishClosedLines();
  if (!line) {
    caller::SetError(TAVZMD_ERROR_ARGUMENT, "no line for the window");
    return nullptr;
  }
  // The window becomes the line's notification window: while a transfer
  // runs, that is the transfer's.
  if (TransferRunning()) {
    caller::SetError(TAVZMD_ERROR_BUSY,
                     "a transfer is running; a window can be made once it has ended");
    return nullptr;
  }
  if (!host::PrepareCancel()) {
    caller::SetError(TAVZMD_ERROR_SYSTEM,
                     std::string("the cancel's pipe could not be made: ") + std::strerror(errno));
    return nullptr;
  }
  static const bool registered = [] {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = CallerProc;
    wc.lpszClassName = kClassName;
    return win::RegisterClassA(&wc) != 0;
  }();
  win::HWND hwnd = registered ? win::CreateWindowExA(0, kClassName, "tavzmd", win::WS_POPUP, 0, 0,
                                                     0, 0, nullptr, nullptr, nullptr, nullptr)
                              : nullptr;
  if (!hwnd) {
    caller::SetError(TAVZMD_ERROR_SYSTEM, "the caller's window could not be made");
    return nullptr;
  }
  listeners[hwnd] = Listener{onMessage, user};
  host::Port::SetCurrent(line->port.get());
  tavhpt::SetNotifyWindow(hwnd, 0);
  return hwnd;
}

}  // namespace

extern "C" {

TavZmdWindow TavZmdCreateWindow(TavZmdLine* line, TavZmdMessageFn onMessage, void* user) {
  return caller::Guarded<TavZmdWindow>(nullptr, [&] { return MakeWindow(line, onMessage, user); });
}

void TavZmdDestroyWindow(TavZmdWindow window) {
  if (!window) return;
  // The line's notifications stop reaching a window that is gone.
  const win::HWND notified = tavhpt::SetNotifyWindow(nullptr, 0);
  if (notified != window) tavhpt::SetNotifyWindow(notified, 0);
  win::DestroyWindow(window);
}

int TavZmdRun(TavZmdWindow) {
  return caller::Guarded<int>(TAVZMD_NONE, [] {
    win::MSG msg{};
    while (TransferRunning() && win::GetMessageA(&msg, nullptr, 0, 0)) {
      win::DispatchMessageA(&msg);
    }
    caller::FinishClosedLines();
    return TavZmdGetResult(nullptr);
  });
}

int TavZmdLoopFd(void) {
  SyncStepSet();
  return stepSet.fd;
}

int TavZmdStep(TavZmdWindow) {
  return caller::Guarded(-1, [] {
    const int ms = Step(TransferRunning);
    caller::FinishClosedLines();
    return ms;
  });
}

int TavZmdStepLine(TavZmdWindow) {
  return caller::Guarded(0, [] {
    const int ms = Step([] { return true; });
    caller::FinishClosedLines();
    return ms < 0 ? 0 : ms;
  });
}

}  // extern "C"
