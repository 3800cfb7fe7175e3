// The one line tavzmd prints on stderr when a transfer has ended.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "caller.h"

namespace cli {

// What the line says beside the library's record: how the line ended and
// the size of the file on disk afterwards (-1 when unknown).
struct SummaryContext {
  bool carrierWatched = false;  // a serial line whose DCD ends the transfer
  unsigned idleTimeoutSec = 0;
  long long fileSize = -1;
  // A send that did not complete: what its bytes count, those handed to
  // the line (ZMODEM) or those acknowledged (XMODEM, YMODEM).
  enum class Counted { Whole, Sent, Acknowledged };
  Counted bytesCounted = Counted::Whole;
  std::size_t notSent = 0;  // files of the command line left out (--skip-missing)
};

std::string SummaryLine(const TransferReport& report, const SummaryContext& context);

// One line for each offered file that is not here intact, with its reason:
// the library's list of refused and incomplete files, then the existing
// files passed over because there was nobody to ask (`notAsked`).
std::vector<std::string> NotHereLines(const std::vector<std::string>& notAsked,
                                      const TavZmdResult& result);

}  // namespace cli
