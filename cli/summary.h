// The one line tavzmd prints on stderr when a transfer has ended.
#pragma once

#include <string>

#include "caller.h"

namespace cli {

// What the line says beside the library's record: how the line ended and
// the size of the file on disk afterwards (-1 when unknown).
struct SummaryContext {
  bool carrierWatched = false;  // a serial line whose DCD ends the transfer
  unsigned idleTimeoutSec = 0;
  long long fileSize = -1;
};

std::string SummaryLine(const TransferReport& report, const SummaryContext& context);

}  // namespace cli
