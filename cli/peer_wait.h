// Saying what a transfer waits for: until the peer has answered, the
// progress shows no movement; after a moment of that, one line says which
// side must start and how to stop.
#pragma once

#include <chrono>
#include <string>

#include "tavzmd/caller.h"

namespace cli {

class PeerWait {
 public:
  // A transfer starts; installs the progress callback that watches it.
  void Begin(bool send);
  // The text to show now, once, or "" (not yet due, or the peer answered).
  std::string Due();
  // Not yet answered nor said: the caller should look again soon.
  bool Pending() const { return !answered_ && !said_; }
  // The transfer has ended; the callback goes.
  void End();

 private:
  static void OnProgress(void* user, const TavZmdProgress* progress);
  bool send_ = false;
  bool answered_ = true;
  bool said_ = false;
  long long openDone_ = 0;
  std::chrono::steady_clock::time_point began_{};
};

// How long a silent start goes unremarked: a peer that is there answers
// well within it.
inline constexpr std::chrono::milliseconds kPeerWaitShownAfter{1500};

}  // namespace cli
