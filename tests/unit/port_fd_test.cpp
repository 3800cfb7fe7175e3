// The port over real descriptors: a socketpair, and a pty whose slave end is
// opened as a serial device; TCP on 127.0.0.1; the trace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "host/port/port.h"
#include "host/port/port_internal.h"
#include "platform/loop.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 7 + 1) % 256);
  return b;
}

// Moves bytes until `done`, waiting for the kernel a millisecond at a time
// (a pty hands bytes over asynchronously). Gives up after a few seconds.
bool PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 5000 && !done(); ++i) {
    win::Loop::Get().Pump();
    if (!done()) poll(nullptr, 0, 1);
  }
  return done();
}

// Both kinds of line: `ours` goes under the port, `peer` is the other end.
struct Pair {
  std::unique_ptr<host::Link> ours;
  int peer = -1;
};

Pair SocketPair() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return {};
  return {host::FdLink(sv[0], sv[0], true, "socket"), sv[1]};
}

Pair PtyPair(bool watchCarrier = false) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
  std::string error;
  host::SerialOptions opts;
  opts.watchCarrier = watchCarrier;
  auto link = host::OpenSerialLink(ptsname(master), opts, &error);
  EXPECT_TRUE(link) << error;
  return {std::move(link), master};
}

struct Kind {
  const char* name;
  Pair (*make)();
};

class PortFd : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    win::Loop::Get().Reset();
    win::Loop::Get().SetClock(&clock_);
    Pair p = GetParam().make();
    ASSERT_TRUE(p.ours);
    peer_ = p.peer;
    port_ = std::make_unique<host::Port>(std::move(p.ours));
    host::Port::SetCurrent(port_.get());
    tavhpt::GetSettings()->Flags &= ~tavhpt::DCB_fNull;
    tavhpt::ApplySettings();
  }
  void TearDown() override {
    host::Port::SetCurrent(nullptr);
    port_.reset();
    if (peer_ >= 0) close(peer_);
    win::Loop::Get().Reset();
    win::Loop::Get().SetClock(nullptr);
  }
  void PeerWrite(const Bytes& b) {
    ASSERT_EQ(write(peer_, b.data(), b.size()), static_cast<ssize_t>(b.size()));
  }
  Bytes PeerRead(std::size_t n) {
    Bytes got(n);
    std::size_t have = 0;
    PumpUntil([&] {
      const ssize_t r = recv_or_read(got.data() + have, n - have);
      if (r > 0) have += static_cast<std::size_t>(r);
      return have == n;
    });
    got.resize(have);
    return got;
  }
  ssize_t recv_or_read(unsigned char* at, std::size_t n) {
    pollfd p{peer_, POLLIN, 0};
    return poll(&p, 1, 0) > 0 ? read(peer_, at, n) : 0;
  }
  Bytes ReadAll() {
    Bytes got;
    unsigned char buffer[1024];
    for (int n; (n = tavhpt::ReadBytes(buffer, sizeof buffer)) > 0;) {
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

  win::VirtualClock clock_;
  int peer_ = -1;
  std::unique_ptr<host::Port> port_;
};

TEST_P(PortFd, BytesInOrderBothWays) {
  const Bytes in = Pattern(3000);
  PeerWrite(in);
  ASSERT_TRUE(PumpUntil([&] { return port_->ReceiveQueued() == in.size(); }));
  win::DWORD count = 0;
  ASSERT_EQ(tavhpt::QueueSize(&count, tavhpt::KND_TAVHPT_RECVQUE), 1);
  EXPECT_EQ(count, in.size());
  EXPECT_EQ(ReadAll(), in);

  const Bytes out = Pattern(2000);
  ASSERT_NE(tavhpt::SendBytes(out.data(), static_cast<win::DWORD>(out.size())), 0);
  EXPECT_EQ(PeerRead(out.size()), out);
  ASSERT_EQ(tavhpt::QueueSize(&count, tavhpt::KND_TAVHPT_SENDQUE), 1);
  EXPECT_EQ(count, 0u);
}

TEST_P(PortFd, UnsentBytesWaitInTheSendQueueUntilThePeerReads) {
  const Bytes out = Pattern(4 << 20);  // more than any kernel buffer holds
  ASSERT_NE(tavhpt::SendBytes(out.data(), static_cast<win::DWORD>(out.size())), 0);
  win::DWORD count = 0;
  ASSERT_EQ(tavhpt::QueueSize(&count, tavhpt::KND_TAVHPT_SENDQUE), 1);
  EXPECT_GT(count, 0u);
  EXPECT_LT(count, out.size());
  EXPECT_EQ(PeerRead(out.size()), out);
  ASSERT_EQ(tavhpt::QueueSize(&count, tavhpt::KND_TAVHPT_SENDQUE), 1);
  EXPECT_EQ(count, 0u);
}

// Held sends wait in the queue, untouched by a loop pass, and leave at the
// release in the order they were put.
TEST_P(PortFd, HeldSendsLeaveTogetherAtTheRelease) {
  const Bytes a = Pattern(700);
  const Bytes b(300, 0x42);
  tavhpt::HoldSends(true);
  ASSERT_NE(tavhpt::SendBytes(a.data(), static_cast<win::DWORD>(a.size())), 0);
  ASSERT_NE(tavhpt::SendBytes(b.data(), static_cast<win::DWORD>(b.size())), 0);
  win::Loop::Get().Pump();
  EXPECT_EQ(port_->SendQueued(), a.size() + b.size());
  tavhpt::HoldSends(false);
  EXPECT_EQ(port_->SendQueued(), 0u);
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  EXPECT_EQ(PeerRead(both.size()), both);
}

TEST_P(PortFd, NulBytesDroppedWhileTheFlagIsSet) {
  tavhpt::GetSettings()->Flags |= tavhpt::DCB_fNull;
  tavhpt::ApplySettings();
  PeerWrite({0, 'a', 0, 'b', 0});
  ASSERT_TRUE(PumpUntil([&] { return port_->ReceiveQueued() == 2; }));
  EXPECT_EQ(ReadAll(), (Bytes{'a', 'b'}));
  EXPECT_EQ(port_->BytesIn(), 5u);
}

TEST_P(PortFd, PeerClosingIsCarrierLost) {
  PeerWrite({'x'});
  ASSERT_TRUE(PumpUntil([&] { return port_->ReceiveQueued() == 1; }));
  close(peer_);
  peer_ = -1;
  ASSERT_TRUE(PumpUntil([&] { return port_->CarrierLost(); }));
  EXPECT_EQ(tavhpt::ReadByte(), 'x') << "what arrived stays readable";
  unsigned char b;
  EXPECT_EQ(tavhpt::ReadBytes(&b, 1), -1);
  EXPECT_EQ(tavhpt::SendBytes("y", 1), 0);
}

TEST_P(PortFd, DrainSendWaitsForThePeer) {
  const Bytes out = Pattern(1 << 20);
  ASSERT_NE(tavhpt::SendBytes(out.data(), static_cast<win::DWORD>(out.size())), 0);
  Bytes got;
  std::thread reader([&] {
    unsigned char buffer[65536];
    while (got.size() < out.size()) {
      const ssize_t n = read(peer_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
  });
  EXPECT_TRUE(port_->DrainSend(std::chrono::seconds(20)));
  reader.join();
  EXPECT_EQ(got, out);
}

// On the real clock a read that empties the line holds the next one back for
// a moment, so that a fast peer's small writes are taken together. Pump runs
// no timers, so there the pause lasts until a loop pass or a write ends it.
TEST_P(PortFd, OnTheRealClockReadingPausesAfterEmptyingTheLineUntilWeWrite) {
  win::Loop::Get().SetClock(nullptr);
  const int fd = port_->Internals().link->ReadFd();
  // A pty hands bytes over in its own time: each step starts once all the
  // peer wrote is there to read, so that one read takes it.
  const auto onTheLine = [fd](std::size_t n) {
    int waiting = 0;
    for (int i = 0; i < 5000; ++i) {
      if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting == static_cast<int>(n)) return true;
      poll(nullptr, 0, 1);
    }
    return false;
  };
  // Full loop passes, which also run the timer that ends a pause.
  win::MSG m;
  const auto passUntil = [&m](const std::function<bool()>& done) {
    return PumpUntil([&] {
      win::PeekMessageA(&m, nullptr, 0, 0, win::PM_REMOVE);
      return done();
    });
  };
  const Bytes a = Pattern(100);
  const Bytes b(50, 0x33);
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());

  PeerWrite(a);
  ASSERT_TRUE(onTheLine(a.size()));
  win::Loop::Get().Pump();
  ASSERT_EQ(port_->ReceiveQueued(), a.size());
  PeerWrite(b);
  ASSERT_TRUE(onTheLine(b.size()));
  for (int i = 0; i < 20; ++i) {
    win::Loop::Get().Pump();
    poll(nullptr, 0, 1);
  }
  EXPECT_EQ(port_->ReceiveQueued(), a.size()) << "the pause is not over without a loop pass";
  ASSERT_TRUE(passUntil([&] { return port_->ReceiveQueued() == both.size(); }));
  EXPECT_EQ(ReadAll(), both);

  // Once we have written, the answer is awaited: no pause. (First the
  // pause of the last read runs out, in a loop pass with nothing to read.)
  poll(nullptr, 0, 2);
  win::PeekMessageA(&m, nullptr, 0, 0, win::PM_REMOVE);
  PeerWrite(a);
  ASSERT_TRUE(onTheLine(a.size()));
  win::Loop::Get().Pump();
  ASSERT_EQ(port_->ReceiveQueued(), a.size());
  ASSERT_NE(tavhpt::SendBytes("?", 1), 0);
  EXPECT_EQ(PeerRead(1), Bytes{'?'});
  PeerWrite(b);
  ASSERT_TRUE(onTheLine(b.size()));
  win::Loop::Get().Pump();
  EXPECT_EQ(port_->ReceiveQueued(), both.size());
  EXPECT_EQ(ReadAll(), both);

  // A read that filled the queue did not empty the line: room made is used
  // at once.
  const std::size_t rest = 1000;  // what a pty's own buffer surely holds
  const Bytes big = Pattern(host::kReceiveQueueLimit + rest);
  std::thread writer([&] { PeerWrite(big); });  // more than a pty takes at once
  ASSERT_TRUE(passUntil([&] { return port_->ReceiveQueued() == host::kReceiveQueueLimit; }));
  ASSERT_TRUE(onTheLine(rest));
  writer.join();
  Bytes got = ReadAll();
  win::Loop::Get().Pump();
  EXPECT_EQ(port_->ReceiveQueued(), rest);
  const Bytes tail = ReadAll();
  got.insert(got.end(), tail.begin(), tail.end());
  EXPECT_EQ(got, big);
}

INSTANTIATE_TEST_SUITE_P(Lines, PortFd,
                         testing::Values(Kind{"socketpair", [] { return SocketPair(); }},
                                         Kind{"pty", [] { return PtyPair(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- devices and sockets ----------------------------------------------------------

TEST(PortSerial, ErrorsNameThePathAndTheReason) {
  std::string error;
  EXPECT_EQ(host::OpenSerialLink("/nonexistent/tty", {}, &error), nullptr);
  EXPECT_EQ(error, "/nonexistent/tty: No such file or directory");
  EXPECT_EQ(host::OpenSerialLink("/dev/null", {}, &error), nullptr) << "not a terminal";
  EXPECT_EQ(error.rfind("/dev/null: ", 0), 0u) << error;
}

TEST(PortSerial, WatchingCarrierOnAPtyDoesNotReportLoss) {
  win::VirtualClock clock;
  win::Loop::Get().Reset();
  win::Loop::Get().SetClock(&clock);
  Pair p = PtyPair(true);
  ASSERT_TRUE(p.ours);
  EXPECT_TRUE(p.ours->CarrierPresent());
  {
    host::Port port(std::move(p.ours), {});
    host::Port::SetCurrent(&port);
    auto* window = reinterpret_cast<win::HWND>(0x1);  // ticks to nowhere
    ASSERT_NE(tavhpt::StartTick(window, 999, 1, 1, 1, 0, 0), 0);
    clock.Advance(std::chrono::seconds(1));
    win::MSG m;
    for (int i = 0; i < 20; ++i) win::PeekMessageA(&m, nullptr, 0, 0, win::PM_REMOVE);
    EXPECT_FALSE(port.CarrierLost());
    EXPECT_EQ(tavhpt::StopTick(window, 999), 1);
    host::Port::SetCurrent(nullptr);
  }
  close(p.peer);
  win::Loop::Get().Reset();
  win::Loop::Get().SetClock(nullptr);
}

int ListeningSocket(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

TEST(PortTcp, ConnectsAndCarriesBytes) {
  int number = 0;
  const int listener = ListeningSocket(&number);
  ASSERT_GE(listener, 0);
  std::string error;
  auto link = host::ConnectTcpLink("127.0.0.1", std::to_string(number), &error);
  ASSERT_TRUE(link) << error;
  const int accepted = accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  ASSERT_EQ(write(accepted, "hello", 5), 5);
  char buffer[8] = {};
  for (int i = 0; i < 1000 && link->Read(buffer, 5) == 0; ++i) poll(nullptr, 0, 1);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(link->Describe(), "127.0.0.1:" + std::to_string(number));
  close(accepted);
  close(listener);
}

TEST(PortTcp, ListensForOneCaller) {
  int number = 0;
  const int probe = ListeningSocket(&number);  // finds a free port number
  ASSERT_GE(probe, 0);
  close(probe);
  std::thread caller([number] {
    for (int i = 0; i < 2000; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<std::uint16_t>(number));
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        (void)!write(fd, "ok", 2);
        close(fd);
        return;
      }
      close(fd);
      poll(nullptr, 0, 1);
    }
  });
  std::string error;
  auto link = host::ListenTcpLink("127.0.0.1", std::to_string(number), &error);
  caller.join();
  ASSERT_TRUE(link) << error;
  char buffer[4] = {};
  for (int i = 0; i < 1000 && link->Read(buffer, 2) == 0; ++i) poll(nullptr, 0, 1);
  EXPECT_STREQ(buffer, "ok");
}

TEST(PortTcp, ErrorsNameTheAddressAndTheReason) {
  std::string error;
  // An unknown service name is settled from the local service table.
  EXPECT_EQ(host::ConnectTcpLink("127.0.0.1", "no-such-service", &error), nullptr);
  EXPECT_EQ(error.rfind("127.0.0.1:no-such-service: ", 0), 0u) << error;
  int number = 0;
  const int probe = ListeningSocket(&number);  // a port number with no listener
  ASSERT_GE(probe, 0);
  close(probe);
  EXPECT_EQ(host::ConnectTcpLink("127.0.0.1", std::to_string(number), &error), nullptr);
  EXPECT_EQ(error, "127.0.0.1:" + std::to_string(number) + ": Connection refused");
}

TEST(PortStdio, PutsTheDescriptorFlagsBack) {
  const int in = fcntl(0, F_GETFL);
  const int out = fcntl(1, F_GETFL);
  {
    auto link = host::StdioLink();
    EXPECT_TRUE(fcntl(0, F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(link->ReadFd(), 0);
    EXPECT_EQ(link->WriteFd(), 1);
  }
  EXPECT_EQ(fcntl(0, F_GETFL), in);
  EXPECT_EQ(fcntl(1, F_GETFL), out);
}

// stdin and stdout on one socket or terminal, as a shell hands them over:
// the file must be blocking again for whatever runs after us.
TEST(PortStdio, OneFileBehindBothDescriptorsIsLeftBlocking) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const int second = dup(sv[0]);
  { auto link = host::FdLink(sv[0], second, false, "shared"); }
  EXPECT_FALSE(fcntl(sv[0], F_GETFL) & O_NONBLOCK);
  EXPECT_FALSE(fcntl(second, F_GETFL) & O_NONBLOCK);
  for (const int fd : {sv[0], sv[1], second}) close(fd);
}

TEST(PortTrace, DumpsBothDirectionsSixteenBytesALine) {
  win::VirtualClock clock;
  win::Loop::Get().Reset();
  win::Loop::Get().SetClock(&clock);
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* trace = open_memstream(&text, &size);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  {
    host::Port port(host::FdLink(sv[0], sv[0], true, "socket"), {10, trace});
    host::Port::SetCurrent(&port);
    clock.Advance(std::chrono::milliseconds(1500));
    const char out[] = "ABCDEFGHIJKLMNOPQR";
    tavhpt::SendBytes(out, 18);
    ASSERT_EQ(write(sv[1], "\x01z", 2), 2);
    PumpUntil([&] { return port.ReceiveQueued() > 0 || port.BytesIn() > 0; });
    host::Port::SetCurrent(nullptr);
  }
  close(sv[1]);
  std::fclose(trace);
  const std::string dump(text, size);
  std::free(text);
  EXPECT_EQ(dump,
            "    1.500000 > 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP\n"
            "    1.500000 > 51 52                                            QR\n"
            "    1.500000 < 01 7a                                            .z\n");
  win::Loop::Get().Reset();
  win::Loop::Get().SetClock(nullptr);
}

}  // namespace
