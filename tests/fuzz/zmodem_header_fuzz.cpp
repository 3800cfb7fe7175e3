// Random bytes, in random pieces, into the header recogniser: it must never
// crash or read past its buffer, and every header it accepts must be a
// complete image whose CRC-16 is right.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fuzz_line.h"
#include "session/tavzmd_data.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzline::Line line;
  if (size < 1) return 0;
  fuzzline::Pieces pieces(data[0]);
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
  TavZmdHeaderReset();
  for (std::size_t at = 1; at < size;) {
    const std::size_t n = std::min(pieces.Next(), size - at);
    line.Feed(data + at, n);
    at += n;
    for (;;) {
      unsigned char image[10];
      KupDpmMsg note{nullptr, nullptr, tavhpt::MSG_DATA, 2,
                     static_cast<win::LPARAM>(line.Queued())};
      const int r = TavZmdGetHeader(image, &note);
      if (r == HDR_NONE) break;
      // What the engine acts on is reported, and the rest of the line read on.
      if (r == HDR_PEER_CANCEL || r == HDR_XMODEM_NAK || r == HDR_XMODEM_C || r == HDR_XMODEM_G) {
        continue;
      }
      if (r != HDR_GOT) std::abort();
      const std::uint16_t crc = TavZmdCrc16(image + 3, 5);
      if (image[0] != ZPAD || image[1] != ZDLE || image[2] != ZBIN || image[8] != (crc & 0xFF) ||
          image[9] != (crc >> 8)) {
        std::abort();
      }
    }
    line.DropSent();
  }
  line.DropQueued();
  return 0;
}
