// The loop: message order, timers on the virtual clock, loop timers, idle
// hooks, watchers and the deadlock report.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/loop.h"
#include "platform/win.h"

namespace {

using namespace win;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Messages that reached the test window, in the order its procedure was called. It is global
// because a window procedure is a plain function pointer with no place for test state; SetUp
// clears it so no test sees another's messages.
std::vector<MSG> g_seen;
// The code passed to the fatal exit hook. SetUp sets it to 0, so 0 afterwards means the hook has
// not run in this test.
int g_fatalCode = 0;

LRESULT RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Creation and destruction messages are left out, because SetUp creates the window after
  // clearing the list; otherwise the list would start with them and the tests could not count from
  // zero.
  if (m != WM_NCCREATE && m != WM_CREATE && m != WM_DESTROY && m != WM_NCDESTROY) {
    g_seen.push_back(MSG{h, m, w, l, 0, {0, 0}});
  }
  return DefWindowProcA(h, m, w, l);
}

class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loop is one object shared by all tests, so leftovers of an earlier test are dropped
    // before this one's clock is installed.
    Loop::Get().Reset();
    Loop::Get().SetClock(&clock_);
    g_seen.clear();
    g_fatalCode = 0;
    // The recorder returns instead of ending the process, so a deadlock becomes a number a test
    // can check. The lambda has to be free of captures to serve as a plain hook, hence the global.
    previousHook_ = SetFatalExitHook([](int code) { g_fatalCode = code; });
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "LoopTestWindow";
    // The result is not checked: the class is not unregistered in TearDown, so it may already
    // exist from an earlier test. The window creation below is the real check.
    RegisterClassA(&wc);
    hwnd_ = CreateWindowExA(0, "LoopTestWindow", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(hwnd_);
    Loop::Get().Reset();
    SetFatalExitHook(previousHook_);
  }
  // Takes one message and dispatches it; returns its number.
  UINT Step() {
    MSG m{};
    // A WM_QUIT makes GetMessageA return false and so fails the test here; tests that expect the
    // end of the loop call GetMessageA themselves. With nothing ready, this call is also what
    // moves the virtual clock to the next deadline.
    EXPECT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    DispatchMessageA(&m);
    return m.message;
  }

  VirtualClock clock_;
  HWND hwnd_ = nullptr;
  FatalExitHook previousHook_ = nullptr;
};

TEST_F(LoopTest, PostedMessagesComeOutFirstInFirstOut) {
  // wParam carries the running number 0 to 4, so the second loop notices a swapped, lost or
  // doubled message.
  for (WPARAM i = 0; i < 5; ++i) ASSERT_TRUE(PostMessageA(hwnd_, WM_USER + 1, i, 0));
  for (WPARAM i = 0; i < 5; ++i) {
    MSG m{};
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.hwnd, hwnd_);
    EXPECT_EQ(m.message, WM_USER + 1);
    EXPECT_EQ(m.wParam, i);
  }
}

TEST_F(LoopTest, TimerWaitsWhilePostedMessagesQueue) {
  SetTimer(hwnd_, 7, 100, nullptr);
  clock_.Advance(seconds(1));  // the timer is long due
  PostMessageA(hwnd_, WM_USER, 1, 0);
  PostMessageA(hwnd_, WM_USER, 2, 0);
  EXPECT_EQ(Step(), WM_USER);
  EXPECT_EQ(Step(), WM_USER);
  EXPECT_EQ(Step(), WM_TIMER);
  ASSERT_EQ(g_seen.size(), 3u);
  // A WM_TIMER carries the timer's id in wParam, here the 7 given to SetTimer.
  EXPECT_EQ(g_seen[2].wParam, 7u);
}

TEST_F(LoopTest, SixtySecondTimerFiresOnVirtualTimeAtOnce) {
  // Real time is measured beside virtual time: the 60 virtual seconds must pass by a jump of the
  // clock, not by sleeping. The limit of 5 real seconds leaves room for a slow machine.
  auto realStart = std::chrono::steady_clock::now();
  SetTimer(hwnd_, 10, 60000, nullptr);
  EXPECT_EQ(Step(), WM_TIMER);
  EXPECT_EQ(GetTickCount(), 60000u);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, seconds(5));
}

TEST_F(LoopTest, PeriodicTimerRearmsFromItsFiring) {
  SetTimer(hwnd_, 1, 250, nullptr);
  std::vector<DWORD> ticks;
  // Step jumps exactly to each deadline, so the ticks are exact multiples of the period: 250, 500,
  // 750. One late rearming would shift all later values.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Step(), WM_TIMER);
    ticks.push_back(GetTickCount());
  }
  EXPECT_EQ(ticks, (std::vector<DWORD>{250, 500, 750}));
}

TEST_F(LoopTest, EqualDeadlinesFireInTheOrderSet) {
  std::vector<std::string> order;
  SetTimer(hwnd_, 3, 1000, nullptr);
  // An empty interval makes this a one-shot timer. Its callback runs inside GetMessageA while that
  // call looks for its next message, which is why three calls below yield four entries.
  Loop::Get().AddTimer(seconds(1), {}, [&] { order.push_back("loop"); });
  SetTimer(hwnd_, 1, 1000, nullptr);
  SetTimer(hwnd_, 2, 1000, nullptr);
  for (int i = 0; i < 3; ++i) {
    MSG m{};
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    ASSERT_EQ(m.message, WM_TIMER);
    order.push_back(std::to_string(m.wParam));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"3", "loop", "1", "2"}));
}

TEST_F(LoopTest, KillTimerStopsItAndUnknownTimersAreHarmless) {
  EXPECT_FALSE(KillTimer(hwnd_, 99));
  EXPECT_FALSE(KillTimer(nullptr, 99));
  SetTimer(hwnd_, 1, 100, nullptr);
  EXPECT_TRUE(KillTimer(hwnd_, 1));
  EXPECT_FALSE(KillTimer(hwnd_, 1));
  // This gives Step something to wait for after the kill. Had timer 1 survived, its WM_TIMER at
  // 100 ms would come long before this post at 5000 ms.
  Loop::Get().AddTimer(seconds(5), {}, [this] { PostMessageA(hwnd_, WM_USER, 0, 0); });
  EXPECT_EQ(Step(), WM_USER);  // no WM_TIMER came first
  EXPECT_EQ(GetTickCount(), 5000u);
}

TEST_F(LoopTest, SettingATimerAgainReplacesIt) {
  SetTimer(hwnd_, 1, 100, nullptr);
  // Same window and same id, so both the old period and the old deadline go: the first firing is
  // at 3000 ms, not at 100 ms.
  SetTimer(hwnd_, 1, 3000, nullptr);
  EXPECT_EQ(Step(), WM_TIMER);
  EXPECT_EQ(GetTickCount(), 3000u);
}

TEST_F(LoopTest, LoopTimersCallBackAndOneShotsFireOnce) {
  int oneShot = 0, periodic = 0;
  Loop::Get().AddTimer(milliseconds(10), {}, [&] { ++oneShot; });
  int id = Loop::Get().AddTimer(milliseconds(10), milliseconds(10), [&] {
    // The periodic timer runs at 10, 20, 30 and 40 ms and posts on its fourth run, so Step returns
    // at tick 40. A one-shot that repeated would have counted to 4 as well.
    if (++periodic == 4) PostMessageA(hwnd_, WM_USER, 0, 0);
  });
  EXPECT_EQ(Step(), WM_USER);
  EXPECT_EQ(oneShot, 1);
  EXPECT_EQ(periodic, 4);
  EXPECT_EQ(GetTickCount(), 40u);
  Loop::Get().CancelTimer(id);
  // One more second of virtual time passes here, room for 100 further periods of 10 ms; the count
  // staying at 4 shows that the cancel worked.
  Loop::Get().AddTimer(seconds(1), {}, [this] { PostMessageA(hwnd_, WM_USER + 1, 0, 0); });
  EXPECT_EQ(Step(), WM_USER + 1);
  EXPECT_EQ(periodic, 4);
}

TEST_F(LoopTest, IdleHookPostsBeforeTimeMovesOn) {
  int runs = 0;
  int hook = Loop::Get().AddIdleHook([&] {
    // Only the first run posts. If every run did, the loop would find a message after each idle
    // pass and the clock would never reach the one-second timer.
    if (++runs == 1) PostMessageA(hwnd_, WM_USER + 2, 0, 0);
  });
  Loop::Get().AddTimer(seconds(1), {}, [this] { PostMessageA(hwnd_, WM_USER + 3, 0, 0); });
  PostMessageA(hwnd_, WM_USER, 0, 0);
  EXPECT_EQ(Step(), WM_USER);  // a posted message: no idle pass
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(Step(), WM_USER + 2);  // what the idle pass posted
  EXPECT_EQ(GetTickCount(), 0u);
  EXPECT_EQ(Step(), WM_USER + 3);  // an idle pass with nothing, then time moved on
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(GetTickCount(), 1000u);
  // The hook refers to the local counter, so it is removed before that goes out of scope.
  Loop::Get().RemoveIdleHook(hook);
}

// Sources readied at once, in the order set up, and the log they should make:
// a message by its name when GetMessageA hands it out, a callback when it runs.
struct PassCase {
  // Becomes the suffix of the test's name, so it has to consist of letters and digits.
  const char* name;
  std::vector<std::string> ready;  // in the order set up
  // Its length also tells the test when to stop reading messages.
  std::vector<std::string> expected;
};

// GoogleTest finds this overload by name and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

// LoopTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class LoopPassTest : public LoopTest, public testing::WithParamInterface<PassCase> {};

// Each case readies several sources at once; the log shows the pass taking
// them in its order: posted messages, then due timers in the order set (a
// loop timer's message before the next timer), then the idle hooks.
TEST_P(LoopPassTest, TakesEachSourceInItsTurn) {
  std::vector<std::string> log;
  int idleRuns = 0;
  for (const std::string& source : GetParam().ready) {
    if (source == "posted") {
      PostMessageA(hwnd_, WM_USER, 0, 0);
    } else if (source == "due timer") {
      // Both kinds of timer get 100 ms while the clock stands still, so their deadlines are equal
      // and the order of setting decides.
      SetTimer(hwnd_, 1, 100, nullptr);
    } else if (source == "due loop timer") {
      Loop::Get().AddTimer(milliseconds(100), {}, [&] {
        log.push_back("loop timer");
        // wParam names the sender: 0 for the direct post, 1 for the loop timer, 2 for the idle
        // hook. It is the index into the posted array below.
        PostMessageA(hwnd_, WM_USER, 1, 0);
      });
    } else if (source == "idle hook") {
      Loop::Get().AddIdleHook([&] {
        log.push_back("idle hook");
        if (++idleRuns == 1) PostMessageA(hwnd_, WM_USER, 2, 0);
      });
    }
  }
  // Moves past the 100 ms deadlines before the first GetMessageA, so that all sources are ready in
  // the same pass.
  clock_.Advance(seconds(1));
  const char* const posted[] = {"posted", "loop timer's message", "idle hook's message"};
  MSG m{};
  // The size is tested before the next message is asked for: one call too many would run the idle
  // hook again and add an entry that is not expected.
  while (log.size() < GetParam().expected.size() && GetMessageA(&m, nullptr, 0, 0)) {
    if (m.message == WM_TIMER) log.push_back("timer");
    if (m.message == WM_USER) log.push_back(posted[m.wParam]);
  }
  EXPECT_EQ(log, GetParam().expected);
}

// The cases differ in which timer is set first. In the second, the loop timer's message comes out
// ahead of the window timer, although that one is already due.
INSTANTIATE_TEST_SUITE_P(
    Order, LoopPassTest,
    testing::Values(PassCase{"AllAtOnce",
                             {"posted", "due timer", "due loop timer", "idle hook"},
                             {"posted", "timer", "loop timer", "loop timer's message", "idle hook",
                              "idle hook's message"}},
                    PassCase{"LoopTimerSetFirst",
                             {"posted", "due loop timer", "due timer", "idle hook"},
                             {"posted", "loop timer", "loop timer's message", "timer", "idle hook",
                              "idle hook's message"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopTest, WatcherOnAPipeRunsAndMayPost) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  int id = Loop::Get().AddWatcher(fds[0], POLLIN, [&](short revents) {
    // An ASSERT inside a lambda leaves just the lambda, which therefore has to return void.
    ASSERT_TRUE(revents & POLLIN);
    char c;
    // The byte is taken out because poll goes on reporting a pipe as readable while data is left
    // in it.
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    got.push_back(c);
    PostMessageA(hwnd_, WM_USER, static_cast<WPARAM>(c), 0);
  });
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_EQ(Step(), WM_USER);
  EXPECT_EQ(got, "x");
  Loop::Get().RemoveWatcher(id);
  close(fds[0]);
  close(fds[1]);
}

// What a caller's own poll loop is shown: one entry per descriptor with
// the union of its watchers' events, none for a watcher without events or
// one removed; and the earliest deadline of window and loop timers alike.
TEST_F(LoopTest, CallersPollLoopSeesMergedDescriptorsAndTheEarliestDeadline) {
  Loop& loop = Loop::Get();
  EXPECT_TRUE(loop.WatchedDescriptors().empty());
  EXPECT_FALSE(loop.NextDeadline().has_value());
  const auto none = [](short) {};
  // The numbers 10 to 12 stand for no opened descriptors. That works because this test asks for
  // the lists and does not run the loop, so nothing polls them.
  const int readOnA = loop.AddWatcher(10, POLLIN, none);
  loop.AddWatcher(10, POLLOUT, none);
  const int idleOnB = loop.AddWatcher(11, POLLIN, none);
  const int removedOnC = loop.AddWatcher(12, POLLIN, none);
  // Events of 0 keep the watcher registered but take its descriptor off the list, unlike
  // RemoveWatcher on the next line.
  loop.SetWatcherEvents(idleOnB, 0);
  loop.RemoveWatcher(removedOnC);
  using Entry = std::pair<int, short>;
  EXPECT_EQ(loop.WatchedDescriptors(), (std::vector<Entry>{{10, POLLIN | POLLOUT}}));
  loop.SetWatcherEvents(readOnA, 0);
  EXPECT_EQ(loop.WatchedDescriptors(), (std::vector<Entry>{{10, POLLOUT}}));

  const Nanos now = clock_.Now();
  SetTimer(hwnd_, 1, 5000, nullptr);
  loop.AddTimer(seconds(2), Nanos(0), [] {});
  SetTimer(hwnd_, 2, 3000, nullptr);
  ASSERT_TRUE(loop.NextDeadline().has_value());
  // NextDeadline is a point in time, so the current time is subtracted. Of 5, 2 and 3 seconds the
  // loop timer's 2 wins, though it was set between the other two.
  EXPECT_EQ(*loop.NextDeadline() - now, Nanos(seconds(2)));
}

TEST_F(LoopTest, WatcherMayRemoveItselfInsideItsCallback) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int calls = 0;
  int id = 0;
  // The callback reads id by reference. It first runs inside Step, after this assignment, so it
  // removes the right watcher.
  id = Loop::Get().AddWatcher(fds[0], POLLIN, [&](short) {
    ++calls;
    Loop::Get().RemoveWatcher(id);
    Loop::Get().AddWatcher(fds[0], 0, [](short) {});  // the list grows meanwhile
    PostMessageA(hwnd_, WM_USER, 0, 0);
  });
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_EQ(Step(), WM_USER);
  // The byte was never read, so the pipe is still readable; a watcher still registered would be
  // called a second time here.
  Loop::Get().Pump();
  EXPECT_EQ(calls, 1);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(LoopTest, DescriptorsArePolledUnderALoadOfMessages) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  bool seen = false;
  Loop::Get().AddWatcher(fds[0], POLLIN, [&](short) {
    char c;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    seen = true;
  });
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  // Keep the queue full: each message posts the next.
  for (long i = 0; !seen && i < 100000000; ++i) {
    PostMessageA(hwnd_, WM_USER, 0, 0);
    MSG m{};
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  }
  EXPECT_TRUE(seen);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(LoopTest, RealClockBlocksInPollUntilADescriptorIsReady) {
  Loop::Get().SetClock(nullptr);  // the real clock
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Loop::Get().AddWatcher(fds[0], POLLIN, [&](short) {
    char c;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    PostMessageA(hwnd_, WM_USER, static_cast<WPARAM>(c), 0);
  });
  SetTimer(hwnd_, 1, 3600 * 1000, nullptr);  // far away: the poll must not wait for it
  // The byte is written before the wait begins, so poll finds the pipe ready at once; the timer is
  // an hour away.
  ASSERT_EQ(write(fds[1], "r", 1), 1);
  MSG m{};
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(m.wParam, static_cast<WPARAM>('r'));
  close(fds[0]);
  close(fds[1]);
}

TEST_F(LoopTest, NothingToWaitForOnVirtualTimeIsADeadlock) {
  MSG m{};
  // No message, timer, watcher or hook exists, so virtual time has no deadline to jump to. The
  // hook gets code 3, and as it returns, GetMessageA ends like a quit.
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(g_fatalCode, 3);
  EXPECT_EQ(m.message, WM_QUIT);
}

TEST_F(LoopTest, QuitMessageEndsTheLoopWithItsCode) {
  PostMessageA(hwnd_, WM_USER, 0, 0);
  PostQuitMessage(42);
  MSG m{};
  // The message posted before the quit is still delivered first; WM_QUIT then gives false, with
  // the exit code in wParam.
  EXPECT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 42u);
}

TEST_F(LoopTest, ThreadMessagesOnlyForThisThread) {
  EXPECT_FALSE(PostThreadMessageA(GetCurrentThreadId() + 1, WM_USER, 0, 0));
  EXPECT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER, 5, 0));
  MSG m{};
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.wParam, 5u);
}

TEST_F(LoopTest, PeekLeavesOrTakesAndNeverWaits) {
  MSG m{};
  SetTimer(hwnd_, 1, 1000, nullptr);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // not due, and time stands
  EXPECT_EQ(GetTickCount(), 0u);
  PostMessageA(hwnd_, WM_USER, 9, 0);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 9u);
  clock_.Advance(seconds(1));
  // Peeking with PM_NOREMOVE leaves the timer due, so the next call sees it again. Taking it
  // rearms it for 2000 ms while the clock stands at 1000, hence the final false.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(LoopTest, TimerProcedureIsCalledByDispatch) {
  // Static, so that the lambda can use it without a capture and still convert to a timer
  // procedure; it is set to zero separately because a static keeps its value if the test is
  // repeated.
  static int calls;
  calls = 0;
  SetTimer(hwnd_, 4, 100, [](HWND, UINT msg, std::uintptr_t id, DWORD) {
    if (msg == WM_TIMER && id == 4) ++calls;
  });
  EXPECT_EQ(Step(), WM_TIMER);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(g_seen.empty());  // not the window procedure
}

TEST_F(LoopTest, ResetDropsQueueTimersAndHooks) {
  int hookRuns = 0;
  PostMessageA(hwnd_, WM_USER, 0, 0);
  SetTimer(hwnd_, 1, 100, nullptr);
  Loop::Get().AddIdleHook([&] { ++hookRuns; });
  Loop::Get().Reset();
  // The clock is set again after the reset so that the wait below runs on virtual time, where an
  // empty loop is reported as a deadlock with code 3.
  Loop::Get().SetClock(&clock_);
  MSG m{};
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(g_fatalCode, 3);
  EXPECT_EQ(hookRuns, 0);
  EXPECT_TRUE(IsWindow(hwnd_));  // windows stay
}

}  // namespace
