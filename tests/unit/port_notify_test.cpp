// The port's notification policy: a consuming engine is driven by data
// notifications at the line's pace, not by ticks; an engine that takes
// nothing gets only ticks; there is never more than one notification queued.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "host/port/port.h"
#include "platform/loop.h"
#include "support/memory_port.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Bytes;

constexpr win::DWORD kTickId = 999;
constexpr win::DWORD kMode = 15;

// The engine a test window plays: takes `perNotification` bytes for each
// data notification, counts what reaches it, and quits when `stop` says.
struct Engine {
  std::size_t perNotification = 100;
  int notifications = 0;
  int ticks = 0;
  int carrierLost = 0;
  int idle = 0;             // data notifications that found nothing waiting
  bool pumpInside = false;  // runs Loop::Pump inside the handler, as a drain would
  Bytes taken;
  std::function<bool(const Engine&)> stop;
};

Engine* engine = nullptr;

win::LRESULT EngineProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == tavhpt::MSG_DATA) {
    ++engine->notifications;
    if (engine->pumpInside) {
      for (int i = 0; i < 3; ++i) win::Loop::Get().Pump();
    }
    if (host::Port::Current()->ReceiveQueued() == 0) ++engine->idle;
    EXPECT_EQ(wp, kMode);
    Bytes buffer(engine->perNotification);
    const int n = tavhpt::ReadBytes(buffer.data(), static_cast<win::DWORD>(buffer.size()));
    if (n > 0) engine->taken.insert(engine->taken.end(), buffer.begin(), buffer.begin() + n);
  } else if (msg == tavhpt::MSG_TICK) {
    EXPECT_EQ(wp, kTickId);
    ++engine->ticks;
  } else if (msg == tavhpt::MSG_CARRIER) {
    EXPECT_EQ(wp, 0u);
    ++engine->carrierLost;
  } else {
    return win::DefWindowProcA(hwnd, msg, wp, lp);
  }
  if (engine->stop && engine->stop(*engine)) win::PostQuitMessage(0);
  return 0;
}

win::HWND MakeEngineWindow() {
  win::WNDCLASSA wc{};
  if (!win::GetClassInfoA(nullptr, "PortEngine", &wc)) {
    wc = {};
    wc.lpfnWndProc = EngineProc;
    wc.lpszClassName = "PortEngine";
    win::RegisterClassA(&wc);
  }
  return win::CreateWindowExA(0, "PortEngine", "", win::WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
}

// Runs the loop until the engine's stop condition posts WM_QUIT.
void RunEngine(Engine& e, win::HWND window) {
  engine = &e;
  tavhpt::SetNotifyWindow(window, 0);
  tavhpt::SetTransferMode(kMode);
  ASSERT_NE(tavhpt::StartTick(window, kTickId, 1, 1, 1, 0, 0), 0);
  win::MSG m;
  while (win::GetMessageA(&m, nullptr, 0, 0)) win::DispatchMessageA(&m);
  tavhpt::StopTick(window, kTickId);
  engine = nullptr;
}

Bytes Pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(1 + i % 253);
  return b;
}

constexpr std::size_t kBurst = 1 << 20;

TEST(PortNotify, ConsumingEngineDrainsAMemoryBurstWithoutTicks) {
  testsupport::MemoryPort line;
  const win::HWND window = MakeEngineWindow();
  const Bytes burst = Pattern(kBurst);
  std::size_t written = 0;
  // The peer writes whenever the line has room, as a fast sender would.
  const int feeder = win::Loop::Get().AddIdleHook([&] {
    if (written < burst.size()) {
      const ssize_t n = line.peer().Write(burst.data() + written, burst.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
    }
  });
  Engine e;
  e.stop = [](const Engine& en) { return en.taken.size() >= kBurst; };
  const win::Nanos start = line.clock().Now();
  RunEngine(e, window);
  win::Loop::Get().RemoveIdleHook(feeder);
  EXPECT_EQ(e.taken, burst);
  // One notification per 100 bytes taken, give or take the start.
  EXPECT_GE(e.notifications, static_cast<int>(kBurst / 100));
  EXPECT_LE(e.notifications, static_cast<int>(kBurst / 100) + 16);
  EXPECT_LE(e.ticks, 1) << "the engine waited for ticks";
  EXPECT_LE(line.clock().Now() - start, 20ms);
  win::DestroyWindow(window);
}

// A real line: `ours` goes under the port, the peer thread writes `peer`.
struct RealLine {
  std::unique_ptr<host::Link> ours;
  int peer = -1;
};

RealLine SocketLine() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return {};
  return {host::FdLink(sv[0], sv[0], true, "socket"), sv[1]};
}

RealLine PtyLine() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
  std::string error;
  return {host::OpenSerialLink(ptsname(master), {}, &error), master};
}

struct LineKind {
  const char* name;
  RealLine (*make)();
};

class PortNotifyReal : public testing::TestWithParam<LineKind> {};

// A real peer on its own thread: the real clock drives the ticks here (a
// virtual one would jump a tick ahead whenever the thread is a moment
// behind). Nothing is asserted about time; ticks are only counted: the
// burst must be done by the notifications, in a few ticks' time.
TEST_P(PortNotifyReal, ConsumingEngineDrainsABurstFromAPeerThread) {
  win::Loop& loop = win::Loop::Get();
  loop.Reset();
  loop.SetClock(nullptr);
  RealLine line = GetParam().make();
  ASSERT_TRUE(line.ours);
  const Bytes burst = Pattern(kBurst);
  std::thread peer([&] {
    for (std::size_t done = 0; done < burst.size();) {
      const ssize_t n = write(line.peer, burst.data() + done, burst.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  });
  {
    host::Port port(std::move(line.ours));
    host::Port::SetCurrent(&port);
    const win::HWND window = MakeEngineWindow();
    Engine e;
    e.stop = [](const Engine& en) { return en.taken.size() >= kBurst; };
    RunEngine(e, window);
    peer.join();
    EXPECT_EQ(e.taken, burst);
    EXPECT_GE(e.notifications, static_cast<int>(kBurst / 100));
    EXPECT_LE(e.notifications, 2 * static_cast<int>(kBurst / 100)) << "a notification storm";
    EXPECT_LT(e.ticks * 20, e.notifications) << e.ticks << " ticks";
    win::DestroyWindow(window);
    host::Port::SetCurrent(nullptr);
  }
  close(line.peer);
  loop.Reset();
}

INSTANTIATE_TEST_SUITE_P(Lines, PortNotifyReal,
                         testing::Values(LineKind{"socketpair", SocketLine},
                                         LineKind{"pty", PtyLine}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PortNotify, OneNotificationQueuedAtATimeEvenWhenPumpedInside) {
  // A second notification queued behind the first would reach an engine
  // that has already taken everything: it would find nothing waiting.
  testsupport::MemoryPort line;
  const win::HWND window = MakeEngineWindow();
  const Bytes burst = Pattern(200000);
  std::size_t written = 0;
  const int feeder = win::Loop::Get().AddIdleHook([&] {
    if (written < burst.size()) {
      const ssize_t n = line.peer().Write(burst.data() + written,
                                          std::min<std::size_t>(700, burst.size() - written));
      if (n > 0) written += static_cast<std::size_t>(n);
    }
  });
  Engine e;
  e.perNotification = host::kReceiveQueueLimit;
  e.pumpInside = true;
  e.stop = [&](const Engine& en) { return en.taken.size() >= burst.size(); };
  RunEngine(e, window);
  win::Loop::Get().RemoveIdleHook(feeder);
  EXPECT_EQ(e.taken, burst);
  EXPECT_EQ(e.idle, 0);
  EXPECT_LE(e.ticks, 1);
  win::DestroyWindow(window);
}

TEST(PortNotify, EngineThatTakesNothingGetsOnlyTicks) {
  testsupport::MemoryPort line;
  const win::HWND window = MakeEngineWindow();
  line.PeerSends(Pattern(500));
  Engine e;
  e.perNotification = 0;
  e.stop = [](const Engine& en) { return en.ticks >= 50; };
  RunEngine(e, window);
  EXPECT_EQ(e.notifications, 1) << "a notification without a change: a busy loop";
  EXPECT_EQ(e.ticks, 50);
  EXPECT_EQ(line.port().ReceiveQueued(), 500u);
  win::DestroyWindow(window);
}

TEST(PortNotify, NewBytesWakeAnIdleEngineBeforeTheTick) {
  testsupport::MemoryPort line;
  const win::HWND window = MakeEngineWindow();
  Engine e;
  e.perNotification = 1000;
  int chunks = 0;
  // A byte arrives every 25 ms; each must be seen at once, not at a tick.
  const int sender = win::Loop::Get().AddTimer(25ms, 25ms, [&] {
    ++chunks;
    line.peer().Write("z", 1);
  });
  e.stop = [&](const Engine& en) { return en.taken.size() >= 20; };
  RunEngine(e, window);
  win::Loop::Get().CancelTimer(sender);
  EXPECT_EQ(chunks, 20);
  EXPECT_EQ(e.notifications, 20);
  // Ticks keep their pace regardless: 10 ms, over 500 ms.
  EXPECT_EQ(e.ticks, 50);
  win::DestroyWindow(window);
}

TEST(PortNotify, SendQueueFallingToLowWaterNotifies) {
  testsupport::MemoryPort line;
  const win::HWND window = MakeEngineWindow();
  Engine e;
  e.perNotification = 0;
  const Bytes big = Pattern(100000);
  ASSERT_NE(tavhpt::SendBytes(big.data(), static_cast<win::DWORD>(big.size())), 0);
  ASSERT_GT(line.port().SendQueued(), host::kSendLowWater);
  std::size_t peerGot = 0;
  const int reader = win::Loop::Get().AddIdleHook([&] {
    unsigned char buffer[8192];
    const ssize_t n = line.peer().Read(buffer, sizeof buffer);
    if (n > 0) peerGot += static_cast<std::size_t>(n);
  });
  e.stop = [&](const Engine& en) { return en.notifications >= 1 || en.ticks >= 100; };
  RunEngine(e, window);
  win::Loop::Get().RemoveIdleHook(reader);
  EXPECT_EQ(e.notifications, 1);
  EXPECT_LE(line.port().SendQueued(), host::kSendLowWater);
  EXPECT_LT(e.ticks, 5);
  win::DestroyWindow(window);
}

TEST(PortNotify, NoNotificationWithoutAWindow) {
  testsupport::MemoryPort line;
  line.PeerSends(Pattern(10));
  win::Loop::Get().Pump();
  win::MSG m;
  EXPECT_FALSE(win::PeekMessageA(&m, nullptr, 0, 0, win::PM_NOREMOVE))
      << "something was posted with no window to take it";
}

TEST(PortNotify, CarrierLossIsReportedOnce) {
  testsupport::MemoryPort line;
  const win::HWND window = MakeEngineWindow();
  Engine e;
  e.stop = [](const Engine& en) { return en.ticks >= 20; };
  line.PeerHangsUp();
  RunEngine(e, window);
  EXPECT_EQ(e.carrierLost, 1);
  EXPECT_EQ(tavhpt::SendBytes("x", 1), 0);
  win::DestroyWindow(window);
}

}  // namespace
