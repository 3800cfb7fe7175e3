// The one thread's event loop behind GetMessageA: the posted-message queue,
// the timers, descriptor watchers and idle hooks. See GetMessageA in win.h
// for the order in which it hands things out.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/win.h"

namespace win {

class Loop {
 public:
  using WatchFn = std::function<void(short revents)>;
  using IdleFn = std::function<void()>;
  using TimerFn = std::function<void()>;

  static Loop& Get();

  // The clock is shared by timers and GetTickCount; the default is the real one.
  void SetClock(Clock* clock);
  Clock& GetClock();
  // Inside a pass of the loop on the real clock (its watchers, hooks and
  // timers), the one reading the pass took; elsewhere the clock's reading.
  Nanos PassTime();

  // Descriptor watchers, called from inside the loop's poll(2); they may post.
  // Watchers removed inside a callback are marked and dropped later.
  int AddWatcher(int fd, short events, WatchFn fn);
  void SetWatcherEvents(int id, short events);
  void RemoveWatcher(int id);

  // Run each time the loop is about to block; the port uses one to post its
  // data notifications.
  int AddIdleHook(IdleFn fn);
  void RemoveIdleHook(int id);

  // A loop-level timer that calls back instead of producing WM_TIMER; a
  // period of 0 fires once. Returns an id for CancelTimer.
  int AddTimer(Nanos delay, Nanos period, TimerFn fn);
  void CancelTimer(int id);

  // Runs one pass without taking a message: polls the descriptors without
  // waiting and runs the idle hooks. Tests and the drain-before-exit use it.
  void Pump();

  // For a caller's own poll loop: each watched descriptor with the events
  // it waits for (the watchers of one descriptor merged), and the earliest
  // timer's deadline on the loop clock (none without timers).
  std::vector<std::pair<int, short>> WatchedDescriptors();
  std::optional<Nanos> NextDeadline();

  // Drops every posted message, timer (window and loop), watcher and hook,
  // and goes back to the real clock (between tests). Windows, classes,
  // modules, open files, the Ui and the FatalExit hook are kept.
  void Reset();
};

}  // namespace win
