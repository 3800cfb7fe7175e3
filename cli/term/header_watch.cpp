#include "header_watch.h"

#include <cctype>

namespace cli::term {

LineScan ScanLine(const unsigned char* data, std::size_t size) {
  LineScan scan;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '*') continue;
    const std::size_t left = size - i;
    const bool startsHere = (left < 2 || data[i + 1] == '*') && (left < 3 || data[i + 2] == kZdle);
    if (!startsHere) continue;
    scan.show = i;
    if (left >= kHeaderStart + kCheckedBytes) {
      scan.header = true;
    } else {
      scan.partial = true;
    }
    return scan;
  }
  scan.show = size;
  return scan;
}

bool IsReceiverReady(const unsigned char* checked) {
  return checked[0] == 'B' && checked[1] == '0' && checked[2] == '1';
}

std::size_t HexHeaderRest(const unsigned char* data, std::size_t size) {
  // A hex header's rest: the frame type's second digit is read by the
  // check, then 4 data bytes and 2 CRC bytes in 12 hex digits.
  constexpr std::size_t kDigits = 12;
  std::size_t n = 0;
  while (n < size && n < kDigits && std::isxdigit(data[n])) ++n;
  if (n < kDigits) return n;
  if (n < size && data[n] == '\r') ++n;
  if (n < size && (data[n] == '\n' || data[n] == 0x8a)) ++n;
  if (n < size && data[n] == 0x11) ++n;
  return n;
}

}  // namespace cli::term
