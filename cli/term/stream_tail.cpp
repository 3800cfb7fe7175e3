#include "stream_tail.h"

#include <cctype>

namespace cli::term {
namespace {

constexpr unsigned char kZdle = 0x18;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kXon = 0x11;
// A data frame's CRC: four bytes with CRC-32, each may be escaped.
constexpr int kCrcBytes = 4;
// A hex header after "**" ZDLE "B": type, four data bytes and the CRC in hex.
constexpr std::size_t kHexDigits = 14;

bool FrameEnd(unsigned char c) { return c >= 'h' && c <= 'k'; }

// The end of the frame end or hex header that starts at `at` (a ZDLE).
std::size_t UnitEnd(const unsigned char* data, std::size_t size, std::size_t at) {
  std::size_t i = at + 1;
  if (i < size && FrameEnd(data[i])) {
    ++i;
    for (int n = 0; n < kCrcBytes && i < size; ++n) i += data[i] == kZdle ? 2 : 1;
    return i < size ? i : size;
  }
  if (i < size && data[i] == 'B') {
    ++i;
    for (std::size_t n = 0; n < kHexDigits && i < size && std::isxdigit(data[i]); ++n) ++i;
    return i;
  }
  return at + 1;
}

}  // namespace

std::size_t TextAfterStream(const unsigned char* data, std::size_t size) {
  std::size_t text = 0;
  for (std::size_t i = 0; i < size;) {
    if (data[i] != kZdle) {
      ++i;
      continue;
    }
    i = UnitEnd(data, size, i);
    text = i;
  }
  while (text < size) {
    const unsigned char c = data[text];
    if (c != kZdle && c != kBackspace && c != kXon && c != 0 && c != '\r' && c != '\n' && c != 0x8a)
      break;
    ++text;
  }
  return text;
}

}  // namespace cli::term
