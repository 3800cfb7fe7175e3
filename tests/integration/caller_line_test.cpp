// The line between transfers, as a terminal uses it through caller.h: the
// peer's bytes wait in the queue for TavZmdLinePeek and TavZmdLineTake while
// TavZmdStepLine runs the loop, typed bytes leave with TavZmdLineWrite, and
// after a header's "**" ZDLE the auto-start check of TavZmdZMODEM_R reads
// the next bytes from that queue: a ZRQINIT starts the receive, anything
// else gives the caller's window the dummy message (or, after CAN, nothing)
// and leaves the rest waiting.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tavzmd/caller.h"

namespace {

constexpr unsigned kDummy = 0x7F00;

struct Message {
  unsigned msg;
  uintptr_t wParam;
};

void Note(void* user, unsigned msg, uintptr_t wParam, intptr_t) {
  static_cast<std::vector<Message>*>(user)->push_back({msg, wParam});
}

// One line on a socketpair; the test is the peer on the other end.
class Line {
 public:
  Line() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    line_ = TavZmdOpenLineFds(fds_[0], fds_[0], 1, nullptr);
    window_ = TavZmdCreateWindow(line_, Note, &messages);
    TvaZmdSetDumMes(kDummy);
  }
  ~Line() {
    TavZmdDestroyWindow(window_);
    TavZmdCloseLine(line_);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  void PeerSends(const std::string& bytes) {
    ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void PeerHangsUp() {
    ::close(fds_[1]);
    fds_[1] = -1;
  }
  std::string PeerReads() {
    std::string got;
    char buffer[256];
    pollfd p{fds_[1], POLLIN, 0};
    while (::poll(&p, 1, 0) > 0) {
      const ssize_t n = ::read(fds_[1], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  // Steps the loop until `done` holds (a broken library fails, not hangs).
  template <typename Done>
  bool StepUntil(Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      const int ms = TavZmdStepLine(window_);
      EXPECT_GE(ms, 0);
      pollfd p{TavZmdLoopFd(), POLLIN, 0};
      ::poll(&p, 1, ms > 50 ? 50 : ms);
    }
    return true;
  }
  std::string Waiting() {
    const unsigned char* data = nullptr;
    const unsigned n = TavZmdLinePeek(line_, &data);
    return n ? std::string(reinterpret_cast<const char*>(data), n) : std::string();
  }
  TavZmdLine* line() { return line_; }
  TavZmdWindow window() { return window_; }
  std::vector<Message> messages;

 private:
  int fds_[2] = {-1, -1};
  TavZmdLine* line_ = nullptr;
  TavZmdWindow window_ = nullptr;
};

TEST(CallerLine, BytesWaitUntilTakenAndTypedBytesLeave) {
  Line l;
  l.PeerSends("hello");
  ASSERT_TRUE(l.StepUntil([&] { return l.Waiting().size() == 5; }));
  EXPECT_EQ(l.Waiting(), "hello");
  EXPECT_EQ(TavZmdLineTake(l.line(), 2), 2u);
  EXPECT_EQ(l.Waiting(), "llo");
  EXPECT_EQ(TavZmdLineTake(l.line(), 10), 3u);
  EXPECT_EQ(l.Waiting(), "");
  EXPECT_EQ(TavZmdLineWrite(l.line(), "typed", 5), 1);
  std::string got;
  ASSERT_TRUE(l.StepUntil([&] { return (got += l.PeerReads()).size() >= 5; }));
  EXPECT_EQ(got, "typed");
  EXPECT_EQ(TavZmdLineLost(l.line()), 0);
}

TEST(CallerLine, AHangUpLeavesWhatCameBeforeIt) {
  Line l;
  l.PeerSends("bye");
  l.PeerHangsUp();
  ASSERT_TRUE(l.StepUntil([&] { return TavZmdLineLost(l.line()) == 1; }));
  EXPECT_EQ(l.Waiting(), "bye");
  EXPECT_EQ(TavZmdLineWrite(l.line(), "x", 1), 0);
}

// The peer's silence is counted from its last byte: our own sends, as a
// receiver's repeated ZRINIT, do not shorten it (the idle time they do).
TEST(CallerLine, ThePeersSilenceIsNotResetByOurSends) {
  Line l;
  l.PeerSends("x");
  ASSERT_TRUE(l.StepUntil([&] { return l.Waiting().size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(TavZmdLineWrite(l.line(), "ours", 4), 1);
  ASSERT_TRUE(l.StepUntil([&] { return l.PeerReads().size() == 4; }));
  EXPECT_GE(TavZmdLineSilentMs(l.line()), 300);
  EXPECT_LT(TavZmdLineIdleMs(l.line()), 300);
}

struct CheckCase {
  const char* name;
  const char* after;  // what follows the "**" ZDLE the caller has taken
  int started;        // TavZmdZMODEM_R's result
  long dummy;         // the dummy message's wParam, -1 for none
  const char* left;   // what waits in the queue afterwards (no transfer)
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class AutoStart : public testing::TestWithParam<CheckCase> {};

TEST_P(AutoStart, TheCheckReadsFromTheLinesQueue) {
  const CheckCase& c = GetParam();
  Line l;
  l.PeerSends(std::string("**\x18") + c.after);
  const std::size_t all = 3 + std::string(c.after).size();
  ASSERT_TRUE(l.StepUntil([&] { return l.Waiting().size() == all; }));
  EXPECT_EQ(TavZmdLineTake(l.line(), 3), 3u);
  EXPECT_EQ(TavZmdZMODEM_R(l.window(), "", 4, 1), c.started);
  if (c.started) {
    // The queue is the transfer's now: the caller sees and sends nothing.
    const unsigned char* data = nullptr;
    EXPECT_EQ(TavZmdLinePeek(l.line(), &data), 0u);
    EXPECT_EQ(TavZmdLineWrite(l.line(), "x", 1), 0);
    TavZmdCancel();
    for (int ms; (ms = TavZmdStep(l.window())) >= 0;) {
      pollfd p{TavZmdLoopFd(), POLLIN, 0};
      ::poll(&p, 1, ms);
    }
    EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_CANCELLED);
    return;
  }
  EXPECT_EQ(l.Waiting(), c.left);
  TavZmdStepLine(l.window());
  std::vector<long> dummies;
  for (const Message& m : l.messages) {
    if (m.msg == kDummy) dummies.push_back(static_cast<long>(m.wParam));
  }
  if (c.dummy < 0) {
    EXPECT_TRUE(dummies.empty());
  } else {
    EXPECT_EQ(dummies, std::vector<long>{c.dummy});
  }
}

const CheckCase kChecks[] = {
    {"ZrqinitStartsTheReceive", "B00000000000000\r\n", 1, -1, ""},
    {"ZrinitIsTheDummyMessage", "B0100000023be50\r\n", 0, '1', "00000023be50\r\n"},
    {"ADamagedHeaderIsTheDummyMessage", "B0Z11", 0, 'Z', "11"},
    {"CanGivesNothing",
     "\x18"
     "done",
     0, -1, "done"},
    {"TextGivesItsFirstByte", "xyz", 0, 'x', "yz"},
    {"TwoBytesAreNotEnoughAndStayWaiting", "B0", 0, -1, "B0"},
};

INSTANTIATE_TEST_SUITE_P(Cases, AutoStart, testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
