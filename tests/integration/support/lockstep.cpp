#include "lockstep.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <thread>

namespace lockstep {

struct Shared {
  std::atomic<std::int64_t> now{0};
  std::atomic<std::int64_t> deadline[2];
  std::atomic<int> idle[2];
  std::atomic<std::uint64_t> sent[2];      // bytes side i wrote into the socket
  std::atomic<std::uint64_t> received[2];  // bytes side i read from it
};

namespace {

// Both idle for this long with bytes still unread means the reader is not
// reading (its queue is full and its engine waits for time): let time move.
constexpr auto kStallGrace = std::chrono::milliseconds(20);
constexpr int kWriteWaits = 500;  // of 10 ms each

bool Quiet(const Shared* s) { return s->sent[0] == s->received[1] && s->sent[1] == s->received[0]; }

class CountingLink final : public host::Link {
 public:
  CountingLink(int fd, Shared* shared, int side, host::MemoryFaults faults)
      : fd_(fd), shared_(shared), side_(side), faults_(faults), rng_(faults.seed) {}
  ~CountingLink() override { ::close(fd_); }

  ssize_t Read(void* buffer, std::size_t size) override {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n > 0) shared_->received[side_] += static_cast<std::uint64_t>(n);
    if (n == 0) return -1;
    if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
    return n;
  }

  ssize_t Write(const void* data, std::size_t size) override {
    // Faults are applied byte by byte on the way out; a dropped byte counts
    // as sent to the caller but never reaches the socket.
    const auto* in = static_cast<const unsigned char*>(data);
    out_.clear();
    std::bernoulli_distribution drop(faults_.dropRate), corrupt(faults_.corruptRate);
    for (std::size_t i = 0; i < size; ++i) {
      if (faults_.dropRate > 0 && drop(rng_)) continue;
      unsigned char b = in[i];
      if (faults_.corruptRate > 0 && corrupt(rng_))
        b ^= static_cast<unsigned char>(1 + rng_() % 255);
      out_.push_back(b);
    }
    if (out_.empty()) return static_cast<ssize_t>(size);
    // Write all of what survived, so that the faults stay a function of the
    // seed alone; a peer that reads nothing for seconds counts as gone.
    std::size_t done = 0;
    int waits = 0;
    while (done < out_.size()) {
      const ssize_t n = ::send(fd_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL);
      if (n < 0) {
        if ((errno == EAGAIN || errno == EINTR) && waits++ < kWriteWaits) {
          pollfd p{fd_, POLLOUT, 0};
          ::poll(&p, 1, 10);
          continue;
        }
        return -1;
      }
      done += static_cast<std::size_t>(n);
      shared_->sent[side_] += static_cast<std::uint64_t>(n);
    }
    return static_cast<ssize_t>(size);
  }

  int ReadFd() const override { return fd_; }
  int WriteFd() const override { return fd_; }
  std::string Describe() const override { return "lockstep line"; }

 private:
  int fd_;
  Shared* shared_;
  int side_;
  host::MemoryFaults faults_;
  std::mt19937_64 rng_;
  std::basic_string<unsigned char> out_;
};

int RunSide(const SideFn& fn, int fd, Shared* shared, int side, host::MemoryFaults faults) {
  LockstepClock clock(shared, side, fd);
  const int status = fn(std::make_unique<CountingLink>(fd, shared, side, faults), clock);
  // A side that is done no longer holds time back.
  shared->deadline[side] = INT64_MAX;
  shared->idle[side] = 1;
  return status;
}

}  // namespace

win::Nanos LockstepClock::Now() const { return win::Nanos(shared_->now.load()); }

void LockstepClock::AdvanceTo(win::Nanos when) {
  Shared* s = shared_;
  const int peer = 1 - side_;
  s->deadline[side_] = when.count();
  s->idle[side_] = 1;
  auto stalledSince = std::chrono::steady_clock::time_point{};
  for (;;) {
    if (s->now.load() >= when.count()) break;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) break;
    if (s->idle[peer]) {
      const bool quiet = Quiet(s);
      const auto t = std::chrono::steady_clock::now();
      if (!quiet && stalledSince == std::chrono::steady_clock::time_point{}) stalledSince = t;
      if (quiet || t - stalledSince > kStallGrace) {
        const std::int64_t target = std::min(when.count(), s->deadline[peer].load());
        std::int64_t cur = s->now.load();
        while (cur < target && !s->now.compare_exchange_weak(cur, target)) {
        }
        break;
      }
    } else {
      stalledSince = {};
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  s->idle[side_] = 0;
}

PairResult RunPair(const SideFn& parent, const SideFn& child, host::MemoryFaults toChild,
                   host::MemoryFaults toParent) {
  void* mem =
      ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return {-1, -1};
  auto* shared = new (mem) Shared();
  for (int i = 0; i < 2; ++i) {
    shared->deadline[i] = 0;
    shared->idle[i] = 0;
    shared->sent[i] = 0;
    shared->received[i] = 0;
  }
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
    ::munmap(mem, sizeof(Shared));
    return {-1, -1};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::_Exit(RunSide(child, fds[1], shared, 1, toParent));
  }
  ::close(fds[1]);
  PairResult result{-1, -1};
  if (pid > 0) {
    result.parentStatus = RunSide(parent, fds[0], shared, 0, toChild);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.childStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else {
    ::close(fds[0]);
  }
  ::munmap(mem, sizeof(Shared));
  return result;
}

}  // namespace lockstep
