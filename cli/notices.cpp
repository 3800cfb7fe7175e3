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

void FlushNotices() {
  for (const auto& text : waiting) std::fprintf(stderr, "tavzmd: %s\n", text.c_str());
  waiting.clear();
}

}  // namespace cli
