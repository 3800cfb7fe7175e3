#include "summary.h"

#include <cstdio>

namespace cli {

std::string SummaryLine(const TransferReport& report) {
  const TavZmdResult& r = report.result;
  // Below a millisecond the rate says nothing but the clock's resolution.
  const double rate = report.seconds > 0.001 ? static_cast<double>(r.bytes) / report.seconds : 0;
  char line[512];
  std::snprintf(line, sizeof line,
                "tavzmd: %s: %u file%s, %lld bytes in %.2f s (%.0f bytes/s), %u retr%s",
                TavZmdOutcomeText(r.outcome), r.filesDone, r.filesDone == 1 ? "" : "s", r.bytes,
                report.seconds, rate, r.retries, r.retries == 1 ? "y" : "ies");
  std::string out = line;
  if (r.filesSkipped) out += ", " + std::to_string(r.filesSkipped) + " skipped";
  if (r.filesRefused) out += ", " + std::to_string(r.filesRefused) + " refused";
  if (report.idleTimedOut) out += " (idle time-out)";
  return out;
}

}  // namespace cli
