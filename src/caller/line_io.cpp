// The line between transfers, for a caller that is a terminal: what the
// line has sent waits in the port's receive queue, where the caller looks
// at it and takes what it shows, and what the user types goes out through
// the port's send queue. While a transfer runs, both queues are its own.
#include "caller/caller_internal.h"

namespace {

// The port operations work on the current port; the caller's line becomes it.
bool Select(TavZmdLine* line) {
  if (!line || caller::TransferRunning()) return false;
  host::Port::SetCurrent(line->port.get());
  return true;
}

}  // namespace

extern "C" {

unsigned TavZmdLinePeek(TavZmdLine* line, const unsigned char** data) {
  if (!data || !Select(line)) return 0;
  return tavhpt::PeekBytes(data);
}

unsigned TavZmdLineTake(TavZmdLine* line, unsigned count) {
  if (!Select(line)) return 0;
  return tavhpt::SkipBytes(count);
}

int TavZmdLineWrite(TavZmdLine* line, const void* data, unsigned count) {
  if (!Select(line)) return 0;
  return tavhpt::SendBytes(data, count) != 0 ? 1 : 0;
}

int TavZmdLineLost(const TavZmdLine* line) { return line && line->port->CarrierLost() ? 1 : 0; }

}  // extern "C"
