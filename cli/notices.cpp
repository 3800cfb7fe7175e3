/*
 * Prints each message to stderr at once or, while held, queues it in order of arrival. Lifting the
 * hold prints nothing by itself: FlushNotices must follow.
 */
#include "notices.h"

#include <cstdio>
#include <vector>

#include "tavzmd/caller.h"

namespace cli {
namespace {

bool held = false;
bool quieted = false;
std::vector<std::string> waiting;

}  // namespace

void HoldNotices(bool hold) { held = hold; }

bool NoticesHeld() { return held; }

void QuietNotices(bool quiet) { quieted = quiet; }

void Notice(const std::string& text) {
  if (quieted) return;
  if (held) {
    waiting.push_back(text);
    return;
  }
  // A message takes a line of its own, never the end of the bar's.
  TavZmdProgressBreak();
  std::fprintf(stderr, "tavzmd: %s\n", text.c_str());
}

std::string Shown(const std::string& name) {
  // Called without a buffer, this only measures; the extra byte below holds the terminating NUL,
  // which resize then drops.
  const unsigned size = TavZmdShownText(name.c_str(), nullptr, 0);
  std::string out(size + 1, '\0');
  TavZmdShownText(name.c_str(), out.data(), size + 1);
  out.resize(size);
  return out;
}

void FlushNotices() {
  for (const auto& text : waiting) std::fprintf(stderr, "tavzmd: %s\n", text.c_str());
  waiting.clear();
}

}  // namespace cli
