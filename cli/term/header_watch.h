// Watching the line's bytes for the start of a ZMODEM header, "**" ZDLE,
// which is where the library's auto-start check takes over: everything
// before it is shown, and the three bytes that follow must be waiting in
// the line's queue when the check runs.
#pragma once

#include <cstddef>
#include <string>

namespace cli::term {

inline constexpr unsigned char kZdle = 0x18;
// The pad and escape bytes, then the form letter and the frame type's two
// hex digits, which the check reads.
inline constexpr std::size_t kHeaderStart = 3;
inline constexpr std::size_t kCheckedBytes = 3;

struct LineScan {
  std::size_t show = 0;  // bytes to show now, from the front
  bool header = false;   // after them, "**" ZDLE and the bytes the check reads
  bool partial = false;  // after them, what may still become a header start
};

LineScan ScanLine(const unsigned char* data, std::size_t size);

// Whether the header whose form letter `data` starts at (after "**" ZDLE)
// is whole and its CRC right: only such a header is a peer's word; text
// that merely looks like one (a log, a binary file shown) starts nothing.
enum class HeaderCrc { Incomplete, Right, Wrong };
HeaderCrc CheckHeaderCrc(const unsigned char* data, std::size_t size);

// A hex header with four zero data bytes, as a line carries it.
std::string HexHeader(unsigned char type);
// The frame type of a whole hex header at `data` (after "**" ZDLE), or -1.
int HexHeaderType(const unsigned char* data, std::size_t size);

// A hex ZRINIT ("B01"): the other end's rz, which a terminal does not ask
// about receiving.
bool IsReceiverReady(const unsigned char* checked);

// The length of the rest of a hex header (hex digits, CR, LF with or
// without its high bit, XON) at the front of `data`.
std::size_t HexHeaderRest(const unsigned char* data, std::size_t size);

}  // namespace cli::term
