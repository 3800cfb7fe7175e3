// Random bytes, in random pieces, into the subpacket reader with a
// destination of exactly the given room: it must never write past it, never
// report more data than the room, and always give an end kind with data.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "fuzz_line.h"
#include "zmodem/zmodem_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzline::Line line;
  if (size < 2) return 0;
  fuzzline::Pieces pieces(data[0]);
  // The second byte picks the room: the sizes the engines pass, or a small one.
  static const int kRooms[] = {1024, 3072, kMaxSubpacketData, 0, 1, 16};
  const int room = kRooms[data[1] % (sizeof kRooms / sizeof kRooms[0])];
  // Exactly the room, from new[]: never null (null is the reset call),
  // and any byte written past it is caught.
  const auto destination = std::make_unique<unsigned char[]>(room);
  TavZmdDataSubReset();
  // Set by the call that reads the end byte, which may come before the one
  // that completes the subpacket: it lives as long as the subpacket.
  int kind = 0;
  for (std::size_t at = 2; at < size;) {
    const std::size_t n = std::min(pieces.Next(), size - at);
    line.Feed(data + at, n);
    at += n;
    while (line.Queued() > 0) {
      KupDpmMsg note{nullptr, nullptr, tavhpt::MSG_DATA, 1,
                     static_cast<win::LPARAM>(line.Queued())};
      const int r = TavZmdDataSub(destination.get(), room, &note, &kind);
      if (r == -1) break;
      if (r < SUB_PEER_CANCEL || r > room) std::abort();
      if (r >= 0 && (kind < PKT_ZCRCE || kind > PKT_ZCRCW)) std::abort();
      kind = 0;
    }
  }
  line.DropQueued();
  TavZmdDataSubReset();
  return 0;
}
