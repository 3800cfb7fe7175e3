// The data line, through the library's line specs: stdin/stdout, a device,
// an outgoing TCP connection or a one-shot TCP listener.
#include "line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "notices.h"
#include "texts.h"

namespace cli {
namespace {

// `user` is the IdleWatch that OpenLine stored in options.idleUser. Setting `fired` lets the
// caller tell this cancel from one the user asked for.
void OnIdleTimeout(void* user) {
  auto* idle = static_cast<IdleWatch*>(user);
  idle->fired = true;
  Notice(T(Text::IdleCancelling) + std::to_string(idle->seconds) + T(Text::IdleCancellingEnd));
}

}  // namespace

TavZmdLine* OpenLine(const Options& opts, std::FILE* trace, IdleWatch* idle, std::string* error) {
  TavZmdLineOptions options{};
  options.baud = opts.baud;
  options.rtsCts = opts.flow == Flow::RtsCts ? 1 : 0;
  options.carrier = opts.carrier ? 1 : 0;
  options.tickMs = opts.tickMs;
  options.trace = trace;
  idle->seconds = opts.idleTimeoutSec;
  options.idleTimeoutSec = opts.idleTimeoutSec;
  options.onIdleTimeout = OnIdleTimeout;
  // Only the pointer is handed over, and OnIdleTimeout writes through it, so *idle must outlive
  // the open line.
  options.idleUser = idle;
  TavZmdLine* line = TavZmdOpenLine(opts.line.c_str(), &options);
  if (!line) *error = TavZmdLastError();
  return line;
}

bool SameTerminal(int fd, const TavZmdLine* line) {
  const int lineFd = TavZmdLineFd(line);
  if (!::isatty(fd) || lineFd < 0 || !::isatty(lineFd)) return false;
  struct stat a {
  }, b{};
  if (::fstat(fd, &a) != 0 || ::fstat(lineFd, &b) != 0) return false;
  // st_rdev is the number of the terminal device itself, so two descriptors opened separately on
  // one terminal still compare equal.
  return a.st_rdev == b.st_rdev;
}

}  // namespace cli
