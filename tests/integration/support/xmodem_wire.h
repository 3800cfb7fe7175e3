// What the XMODEM and YMODEM tests put on the line: file contents with a
// known pattern, and the six entry points by name.
#pragma once

#include <cstddef>

#include "support/transfer_fixture.h"

namespace itest {

// `n` bytes counting up from `seed` by `step`: every block of a file differs
// from its neighbours, so a block sent twice or out of order shows.
inline Bytes Data(std::size_t n, unsigned char seed, unsigned step = 7) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + i * step);
  return b;
}

inline const XmodemEntry& XrSum() { return kXmodemEntries[0]; }
inline const XmodemEntry& XrCrc() { return kXmodemEntries[1]; }
inline const XmodemEntry& Xr1K() { return kXmodemEntries[2]; }
inline const XmodemEntry& XsSum() { return kXmodemEntries[3]; }
inline const XmodemEntry& XsCrc() { return kXmodemEntries[4]; }
inline const XmodemEntry& Xs1K() { return kXmodemEntries[5]; }

}  // namespace itest
