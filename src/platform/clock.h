// Time source of the loop: the real monotonic clock in production, a virtual
// clock in tests that jumps to the next due timer when nothing else is to do.
#pragma once

#include <chrono>
#include <cstdint>

namespace win {

using Nanos = std::chrono::nanoseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Nanos Now() const = 0;
  // True when the loop may move time forward itself instead of sleeping.
  virtual bool IsVirtual() const = 0;
  // Moves a virtual clock to `when` (never backwards); ignored by the real one.
  virtual void AdvanceTo(Nanos when) = 0;
};

class RealClock final : public Clock {
 public:
  Nanos Now() const override;
  bool IsVirtual() const override { return false; }
  void AdvanceTo(Nanos) override {}
};

class VirtualClock final : public Clock {
 public:
  Nanos Now() const override { return now_; }
  bool IsVirtual() const override { return true; }
  void AdvanceTo(Nanos when) override {
    if (when > now_) now_ = when;
  }
  void Advance(Nanos by) { now_ += by; }

 private:
  Nanos now_{0};
};

}  // namespace win
