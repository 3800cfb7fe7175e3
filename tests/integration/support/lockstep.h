// Two processes of the library talking to each other on one virtual time.
//
// One process holds one transfer (the session record is global), so a test
// of our sender against our receiver forks. Each side runs its own loop on a
// LockstepClock: time moves only when both sides are idle and no byte is in
// flight between them, and then only to the earlier of their next deadlines,
// so a 10-second time-out costs no real time and never fires while the peer
// is merely busy. The link between them is a socketpair wrapped to count the
// bytes each way and to apply seeded drop and corrupt faults.
#pragma once

#include <functional>
#include <memory>

#include "host/port/link.h"
#include "platform/clock.h"

namespace lockstep {

struct Shared;

class LockstepClock final : public win::Clock {
 public:
  LockstepClock(Shared* shared, int side, int readFd) : shared_(shared), side_(side), fd_(readFd) {}
  win::Nanos Now() const override;
  bool IsVirtual() const override { return true; }
  // Returns once time has reached `when`, or earlier when input arrives.
  void AdvanceTo(win::Nanos when) override;

 private:
  Shared* shared_;
  int side_;
  int fd_;
};

// What each side runs: it gets its end of the line and a clock to install.
using SideFn = std::function<int(std::unique_ptr<host::Link> link, win::Clock& clock)>;

struct PairResult {
  int parentStatus;
  int childStatus;  // exit code of the child, or 128 + signal
};

// Forks; the child runs `child` and exits with its result, the parent runs
// `parent`. `toChild` applies to the bytes the parent sends, `toParent` to
// the child's.
PairResult RunPair(const SideFn& parent, const SideFn& child, host::MemoryFaults toChild = {},
                   host::MemoryFaults toParent = {});

}  // namespace lockstep
