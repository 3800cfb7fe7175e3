// The one line tavzmd prints on stderr when a transfer has ended.
#pragma once

#include <string>

#include "caller.h"

namespace cli {

std::string SummaryLine(const TransferReport& report);

}  // namespace cli
