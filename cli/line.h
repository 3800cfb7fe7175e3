// Opening the data line named by --line.
#pragma once

#include <memory>
#include <string>

#include "host/port/link.h"
#include "options.h"

namespace cli {

// Null with *error ("LINE: reason") when the line cannot be opened.
std::unique_ptr<host::Link> OpenLine(const Options& opts, std::string* error);

// True when the descriptor and the link's read side are the same terminal,
// so that writing to it would put text into the data stream.
bool SameTerminal(int fd, const host::Link& link);

}  // namespace cli
