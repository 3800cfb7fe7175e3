// --trace: every byte on the line, both directions, as a time-stamped hex
// dump, 16 bytes a line with their printable form beside them.
#include <algorithm>

#include "host/port/port_internal.h"
#include "platform/loop.h"

namespace host {

void TraceBytes(std::FILE* out, win::Nanos sinceStart, char direction, const unsigned char* data,
                std::size_t n) {
  constexpr std::size_t kPerLine = 16;
  const double seconds = static_cast<double>(sinceStart.count()) / 1e9;
  for (std::size_t at = 0; at < n; at += kPerLine) {
    const std::size_t count = std::min(kPerLine, n - at);
    char hex[kPerLine * 3 + 1] = {};
    char text[kPerLine + 1] = {};
    for (std::size_t i = 0; i < kPerLine; ++i) {
      if (i < count) {
        const unsigned char b = data[at + i];
        std::snprintf(hex + 3 * i, 4, "%02x ", b);
        text[i] = b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
      } else {
        std::snprintf(hex + 3 * i, 4, "   ");
      }
    }
    std::fprintf(out, "%12.6f %c %s %s\n", seconds, direction, hex, text);
  }
}

void Port::Impl::Trace(char direction, const unsigned char* data, std::size_t n) {
  // Its own reading: the bytes of one pass are told apart in time.
  if (options.trace) {
    TraceBytes(options.trace, win::Loop::Get().GetClock().Now() - created, direction, data, n);
  }
}

}  // namespace host
