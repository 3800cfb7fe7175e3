// The loop behind GetMessageA.
//
// Theory of operation: one thread, one pass order. Each pass of NextMessage
// reads "now" once from the injected Clock and looks, in this order, at (1) the
// posted-message queue, FIFO; (2) the timers, window timers and loop timers in
// one list ordered by (deadline, the order they were set): a due window timer
// becomes WM_TIMER, a due loop timer runs its callback and the pass starts
// again; (3) the idle hooks, which may post; (4) poll(2) on the watchers,
// blocking until the next deadline. Only the wait knows the virtual clock: it
// never sleeps on one but, when a zero-timeout poll finds nothing, moves the
// clock to the next deadline, and with nothing at all to wait for it reports
// a deadlock (FatalExit(3)). Whatever the queue holds, a pass begins with a
// poll of the descriptors without waiting when a millisecond of real time has
// gone by since the last one, so that I/O flows under load. On the real clock
// the pass's one reading (renewed after a poll that waited) also stamps what
// the pass posts, times the loop timers it sets and is what GetTickCount and
// PassTime give inside it.
// Entries removed inside a callback are marked and swept once no callback runs.
#include "platform/loop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/loop_internal.h"

namespace win {
namespace {

// The one-millisecond bound on polling under load: short enough that a
// 115200-baud line (about 12 bytes a millisecond) never waits on the queue.
constexpr auto kBusyPollInterval = std::chrono::milliseconds(1);
// Window timers shorter than this are raised to it, as the system does, so
// that a zero period cannot starve the posted messages.
constexpr Nanos kMinWindowTimer = std::chrono::milliseconds(10);
// Exit code of a test whose virtual-clock loop has nothing left to wait for.
constexpr int kDeadlockExitCode = 3;

struct Timer {
  bool window = false;  // WM_TIMER for hwnd/id, else a loop timer calling fn
  HWND hwnd = nullptr;
  std::uintptr_t id = 0;
  TIMERPROC proc = nullptr;
  Loop::TimerFn fn;
  Nanos deadline{0};
  Nanos period{0};
  std::uint64_t seq = 0;  // order of setting, the tie-break of equal deadlines
};

struct Watcher {
  int id;
  int fd;
  short events;
  Loop::WatchFn fn;
  bool removed = false;
};

struct IdleHook {
  int id;
  Loop::IdleFn fn;
  bool removed = false;
};

struct State {
  RealClock realClock;
  Clock* clock = &realClock;
  std::deque<MSG> queue;
  std::vector<Timer> timers;
  std::vector<std::shared_ptr<Watcher>> watchers;
  std::vector<std::shared_ptr<IdleHook>> hooks;
  int nextId = 1;
  std::uint64_t nextSeq = 1;
  std::uintptr_t nextThreadTimer = 1;
  int callbackDepth = 0;  // watchers and hooks are swept only at depth 0
  std::chrono::steady_clock::time_point lastPoll{};
  // While a pass runs on the real clock: the reading it began with (or took
  // after a poll that waited), which its callbacks, posts and timers share.
  bool inPass = false;
  std::chrono::steady_clock::time_point passReal{};
  // This pass has looked at the descriptors without waiting and found none
  // ready: a caller that will not wait is told so without a second look.
  bool lookedIdle = false;
};

State& S() {
  static State state;
  return state;
}

DWORD TickOf(Nanos t) {
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
}

void Sweep() {
  State& s = S();
  if (s.callbackDepth != 0) return;
  std::erase_if(s.watchers, [](const auto& w) { return w->removed; });
  std::erase_if(s.hooks, [](const auto& h) { return h->removed; });
}

Timer* EarliestTimer() {
  Timer* best = nullptr;
  for (Timer& t : S().timers) {
    if (!best || t.deadline < best->deadline ||
        (t.deadline == best->deadline && t.seq < best->seq)) {
      best = &t;
    }
  }
  return best;
}

bool HasActiveWatchers() {
  return std::any_of(S().watchers.begin(), S().watchers.end(),
                     [](const auto& w) { return !w->removed && w->events != 0; });
}

Nanos SinceEpoch(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<Nanos>(t.time_since_epoch());
}

// The pass's reading on the real clock; otherwise the clock's own.
Nanos PassTime() {
  State& s = S();
  if (s.inPass && s.clock == &s.realClock) return SinceEpoch(s.passReal);
  return s.clock->Now();
}

// One poll(2) of the watchers; a negative timeout waits without limit.
// Returns whether a callback ran.
bool PollOnce(Nanos timeout) {
  State& s = S();
  std::vector<pollfd> fds;
  std::vector<std::shared_ptr<Watcher>> polled;
  for (const auto& w : s.watchers) {
    // A watcher with no events is left out: poll would still report a
    // hang-up on it, again and again.
    if (w->removed || w->events == 0) continue;
    fds.push_back({w->fd, w->events, 0});
    polled.push_back(w);
  }
  timespec ts{};
  timespec* tsp = nullptr;
  if (timeout >= Nanos(0)) {
    ts.tv_sec = static_cast<time_t>(timeout.count() / 1000000000);
    ts.tv_nsec = static_cast<long>(timeout.count() % 1000000000);
    tsp = &ts;
  }
  int n = ppoll(fds.data(), fds.size(), tsp, nullptr);
  // A look without waiting takes no time worth a new reading inside a pass.
  if (timeout != Nanos(0) || !s.inPass) {
    s.lastPoll = std::chrono::steady_clock::now();
    if (s.inPass) s.passReal = s.lastPoll;
  } else {
    s.lastPoll = s.passReal;
  }
  if (timeout == Nanos(0) && s.inPass) s.lookedIdle = n == 0;
  if (n <= 0) return false;  // nothing, or EINTR: the pass starts again
  bool ran = false;
  ++s.callbackDepth;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents == 0 || polled[i]->removed) continue;
    polled[i]->fn(fds[i].revents);
    ran = true;
  }
  --s.callbackDepth;
  Sweep();
  return ran;
}

void RunIdleHooks() {
  State& s = S();
  ++s.callbackDepth;
  for (std::size_t i = 0; i < s.hooks.size(); ++i) {
    std::shared_ptr<IdleHook> hook = s.hooks[i];  // the vector may grow meanwhile
    if (!hook->removed) hook->fn();
  }
  --s.callbackDepth;
  Sweep();
}

void Rearm(Timer& t, Nanos now) {
  t.deadline = now + t.period;
  t.seq = S().nextSeq++;
}

// Runs a due loop timer; a one-shot is gone before its callback runs, so
// that the callback may set new timers freely.
void FireLoopTimer(Timer* t, Nanos now) {
  Loop::TimerFn fn = t->fn;
  if (t->period == Nanos(0)) {
    std::size_t index = static_cast<std::size_t>(t - S().timers.data());
    S().timers.erase(S().timers.begin() + static_cast<std::ptrdiff_t>(index));
  } else {
    Rearm(*t, now);
  }
  fn();
}

// ---- the pass ---------------------------------------------------------------

// Where a step leaves the pass.
enum class Step {
  On,       // nothing here: on to the next step
  Again,    // something ran that may have posted: a new pass
  Message,  // *msg is for the caller
  Quit,     // *msg is WM_QUIT
  Stopped,  // nothing is ready and the caller will not wait
};

// Reads the clock once for the whole pass and, when a millisecond of real time
// has gone by since the last poll, polls the descriptors without waiting.
Nanos BeginPass() {
  State& s = S();
  const auto real = std::chrono::steady_clock::now();
  s.inPass = true;
  s.passReal = real;
  s.lookedIdle = false;
  if (real - s.lastPoll >= kBusyPollInterval) PollOnce(Nanos(0));
  // On the real clock the reading just taken serves: a timer that falls due
  // during the quick poll fires at the next pass.
  if (s.clock == &s.realClock) return std::chrono::duration_cast<Nanos>(real.time_since_epoch());
  return s.clock->Now();
}

// (1) The oldest posted message.
Step TakePosted(MSG* msg, bool remove) {
  State& s = S();
  if (s.queue.empty()) return Step::On;
  *msg = s.queue.front();
  if (remove) s.queue.pop_front();
  return msg->message == WM_QUIT ? Step::Quit : Step::Message;
}

// (2) The earliest timer, if due: a window timer becomes WM_TIMER, a loop
// timer runs its callback and the pass starts again, so that a message it
// posted comes before the next timer.
Step TakeDueTimer(MSG* msg, bool remove, Nanos now) {
  Timer* t = EarliestTimer();
  if (!t || t->deadline > now) return Step::On;
  if (!t->window) {
    FireLoopTimer(t, now);
    return Step::Again;
  }
  *msg = MSG{t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), TickOf(now), {0, 0}};
  if (remove) Rearm(*t, now);
  return Step::Message;
}

// (3) The idle hooks; what they posted is taken by a new pass.
Step RunIdle() {
  RunIdleHooks();
  return S().queue.empty() ? Step::On : Step::Again;
}

// (4) poll(2) on the watchers until the next deadline, or only a look when the
// caller will not wait. A virtual clock never sleeps: when a look finds nothing
// it moves to the next deadline, and with nothing at all to wait for the loop
// is deadlocked.
Step Wait(MSG* msg, bool wait, Nanos now) {
  State& s = S();
  if (!wait) {
    if (s.lookedIdle) return Step::Stopped;
    return PollOnce(Nanos(0)) ? Step::Again : Step::Stopped;
  }
  if (!s.clock->IsVirtual()) {
    // A fresh reading: the steps before may have taken a while.
    const Timer* next = EarliestTimer();
    PollOnce(next ? std::max(Nanos(0), next->deadline - s.clock->Now()) : Nanos(-1));
    return Step::Again;
  }
  if (PollOnce(Nanos(0))) return Step::Again;
  if (const Timer* next = EarliestTimer()) {
    s.clock->AdvanceTo(next->deadline);
  } else if (HasActiveWatchers()) {
    PollOnce(Nanos(-1));
  } else {
    FatalExit(kDeadlockExitCode);
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(kDeadlockExitCode), 0, TickOf(now), {0, 0}};
    return Step::Quit;
  }
  return Step::Again;
}

// What the caller is told of a step that ended the pass.
detail::Next Outcome(Step step) {
  if (step == Step::Quit) return detail::Next::Quit;
  if (step == Step::Stopped) return detail::Next::Stopped;
  return detail::Next::Message;
}

}  // namespace

namespace detail {

Next NextMessage(MSG* msg, bool wait, bool remove, const bool* stop) {
  // What runs after the pass (the caller's handling of the message) reads
  // the clock afresh.
  struct PassEnd {
    ~PassEnd() { S().inPass = false; }
  } passEnd;
  for (;;) {
    if (stop && *stop) return Next::Stopped;
    const Nanos now = BeginPass();
    Step step = TakePosted(msg, remove);
    if (step == Step::On) step = TakeDueTimer(msg, remove, now);
    if (step == Step::On) step = RunIdle();
    if (step == Step::On) step = Wait(msg, wait, now);
    if (step != Step::Again) return Outcome(step);
  }
}

void ForgetWindow(HWND hwnd) {
  State& s = S();
  std::erase_if(s.timers, [hwnd](const Timer& t) { return t.window && t.hwnd == hwnd; });
  std::erase_if(s.queue, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
}

}  // namespace detail

// ---- Loop -------------------------------------------------------------------

Loop& Loop::Get() {
  static Loop loop;
  return loop;
}

void Loop::SetClock(Clock* clock) { S().clock = clock ? clock : &S().realClock; }
Clock& Loop::GetClock() { return *S().clock; }

int Loop::AddWatcher(int fd, short events, WatchFn fn) {
  int id = S().nextId++;
  S().watchers.push_back(std::make_shared<Watcher>(Watcher{id, fd, events, std::move(fn)}));
  return id;
}

void Loop::SetWatcherEvents(int id, short events) {
  for (const auto& w : S().watchers) {
    if (w->id == id) w->events = events;
  }
}

void Loop::RemoveWatcher(int id) {
  for (const auto& w : S().watchers) {
    if (w->id == id) w->removed = true;
  }
  Sweep();
}

int Loop::AddIdleHook(IdleFn fn) {
  int id = S().nextId++;
  S().hooks.push_back(std::make_shared<IdleHook>(IdleHook{id, std::move(fn)}));
  return id;
}

void Loop::RemoveIdleHook(int id) {
  for (const auto& h : S().hooks) {
    if (h->id == id) h->removed = true;
  }
  Sweep();
}

int Loop::AddTimer(Nanos delay, Nanos period, TimerFn fn) {
  State& s = S();
  Timer t;
  t.id = static_cast<std::uintptr_t>(s.nextId++);
  t.fn = std::move(fn);
  t.deadline = PassTime() + std::max(Nanos(0), delay);
  t.period = std::max(Nanos(0), period);
  t.seq = s.nextSeq++;
  s.timers.push_back(std::move(t));
  return static_cast<int>(s.timers.back().id);
}

void Loop::CancelTimer(int id) {
  std::erase_if(S().timers, [id](const Timer& t) {
    return !t.window && t.id == static_cast<std::uintptr_t>(id);
  });
}

void Loop::Pump() {
  PollOnce(Nanos(0));
  RunIdleHooks();
}

std::vector<std::pair<int, short>> Loop::WatchedDescriptors() {
  std::vector<std::pair<int, short>> out;
  for (const auto& w : S().watchers) {
    if (w->removed || w->events == 0) continue;
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == w->fd; });
    if (it == out.end()) {
      out.emplace_back(w->fd, w->events);
    } else {
      it->second = static_cast<short>(it->second | w->events);
    }
  }
  return out;
}

std::optional<Nanos> Loop::NextDeadline() {
  const Timer* next = EarliestTimer();
  if (!next) return std::nullopt;
  return next->deadline;
}

void Loop::Reset() {
  State& s = S();
  s.queue.clear();
  s.timers.clear();
  for (const auto& w : s.watchers) w->removed = true;
  for (const auto& h : s.hooks) h->removed = true;
  Sweep();
  s.clock = &s.realClock;
}

// ---- the message functions that live on the queue and the timers ----------

BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wp, LPARAM lp) {
  if (threadId != GetCurrentThreadId()) return FALSE;
  S().queue.push_back(MSG{nullptr, msg, wp, lp, GetTickCount(), {0, 0}});
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  S().queue.push_back(
      MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, GetTickCount(), {0, 0}});
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (hwnd && !IsWindow(hwnd)) return FALSE;
  S().queue.push_back(MSG{hwnd, msg, wp, lp, GetTickCount(), {0, 0}});
  return TRUE;
}

BOOL GetMessageA(MSG* msg, HWND, UINT, UINT) {
  return detail::NextMessage(msg, true, true, nullptr) == detail::Next::Message ? TRUE : FALSE;
}

BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT removeFlags) {
  return detail::NextMessage(msg, false, (removeFlags & PM_REMOVE) != 0, nullptr) !=
                 detail::Next::Stopped
             ? TRUE
             : FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapseMs, TIMERPROC proc) {
  State& s = S();
  if (hwnd && !IsWindow(hwnd)) return 0;
  if (!hwnd) id = s.nextThreadTimer++;
  Nanos period = std::max(kMinWindowTimer, Nanos(std::chrono::milliseconds(elapseMs)));
  auto it = std::find_if(s.timers.begin(), s.timers.end(),
                         [&](const Timer& t) { return t.window && t.hwnd == hwnd && t.id == id; });
  if (it == s.timers.end()) it = s.timers.insert(s.timers.end(), Timer{});
  it->window = true;
  it->hwnd = hwnd;
  it->id = id;
  it->proc = proc;
  it->period = period;
  Rearm(*it, s.clock->Now());
  return id;
}

BOOL KillTimer(HWND hwnd, std::uintptr_t id) {
  return std::erase_if(S().timers,
                       [&](const Timer& t) { return t.window && t.hwnd == hwnd && t.id == id; }) > 0
             ? TRUE
             : FALSE;
}

DWORD GetTickCount() { return TickOf(PassTime()); }

Nanos Loop::PassTime() { return win::PassTime(); }

DWORD GetCurrentThreadId() {
  static const DWORD id = static_cast<DWORD>(gettid());
  return id;
}

}  // namespace win
