/*
 * Hands out one shared, writable table of upcalls.
 */
#include "session/upcalls.h"

TavZmdUpcalls& TavZmdUp() {
  // Made on first call; both pointers start null.
  static TavZmdUpcalls upcalls{};
  return upcalls;
}
