// The real clock: CLOCK_MONOTONIC through steady_clock, so that time-outs are
// not disturbed by changes of the wall clock.
#include "platform/clock.h"

namespace win {

Nanos RealClock::Now() const {
  return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace win
