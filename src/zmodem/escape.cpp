// The ZDLE escape rule of binary headers and data subpackets. A byte that
// flow control or the escape itself could swallow (DLE, XON, XOFF, their
// high-bit twins and ZDLE) travels as ZDLE and the byte XOR 0x40, and so
// does a CR right after an at sign, which some remote hosts would read as
// the start of a command. Undoing also knows ZRUB0 and ZRUB1, which stand
// for 0x7F and 0xFF.
#include <bit>
#include <cstdint>
#include <cstring>

#include "zmodem/zmodem_frame.h"

namespace {

enum : unsigned char { kPlain = 0, kAlways = 1, kAfterAt = 2 };

// What the sender does with each byte value, looked up once per byte.
constexpr auto kEscapeClass = [] {
  struct Table {
    unsigned char entry[256];
  } table{};
  const unsigned char always[] = {0x10, 0x11, 0x13, 0x90, 0x91, 0x93, ZDLE};
  for (unsigned char b : always) table.entry[b] = kAlways;
  table.entry[0x0D] = kAfterAt;
  table.entry[0x8D] = kAfterAt;
  return table;
}();

bool IsAt(unsigned char b) { return (b & 0x7F) == 0x40; }

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighs = 0x8080808080808080;

// The high bit of each byte of `word` that is zero, exact for the lowest
// such byte (higher ones may be flagged after a true one, which only makes
// them suspects).
constexpr std::uint64_t ZeroBytes(std::uint64_t word) { return (word - kOnes) & ~word & kHighs; }

// Flags, in the high bit of each byte, every byte of `word` that may need
// an escape: 0x10-0x13, 0x18 and 0x0D, with or without their high bit.
constexpr std::uint64_t Suspects(std::uint64_t word) {
  const std::uint64_t low7 = word & (kOnes * 0x7F);
  return ZeroBytes((low7 & (kOnes * 0x7C)) ^ (kOnes * 0x10)) | ZeroBytes(low7 ^ (kOnes * 0x18)) |
         ZeroBytes(low7 ^ (kOnes * 0x0D));
}

}  // namespace

// Eight bytes at a time: a word with none of the bytes that may need an
// escape (the check also lets through a few that need none, which the
// byte path then passes) is copied whole. In file data three words in four
// are such. Output is only ever written within 2 × count bytes, the room
// every caller provides.
int TavZmdEscapeInto(const unsigned char* in, int count, unsigned char* out) {
  int n = 0;
  int i = 0;
  while (i < count) {
    if (i + 8 <= count) {
      std::uint64_t word;
      std::memcpy(&word, in + i, 8);
      const std::uint64_t suspects = Suspects(word);
      // The plain bytes before the first suspect go in one copy (all eight
      // bytes are written, only those are kept).
      std::memcpy(out + n, in + i, 8);
      if (suspects == 0) {
        n += 8;
        i += 8;
        continue;
      }
      const int plain = (std::endian::native == std::endian::little ? std::countr_zero(suspects)
                                                                    : std::countl_zero(suspects)) /
                        8;
      n += plain;
      i += plain;
    }
    const unsigned char b = in[i];
    const unsigned char cls = kEscapeClass.entry[b];
    if (cls == kAlways || (cls == kAfterAt && i > 0 && IsAt(in[i - 1]))) {
      out[n++] = ZDLE;
      out[n++] = static_cast<unsigned char>(b ^ 0x40);
    } else {
      out[n++] = b;
    }
    ++i;
  }
  return n;
}

// Moves the runs between escapes in one piece each: in received data they
// are tens of bytes long.
int TavZmdUnescapeInto(const unsigned char* in, int count, unsigned char* out) {
  int n = 0;
  int i = 0;
  while (i < count) {
    const void* found = std::memchr(in + i, ZDLE, count - i);
    const int run = (found ? static_cast<const unsigned char*>(found) - in : count) - i;
    if (out + n != in + i) std::memmove(out + n, in + i, run);
    n += run;
    i += run;
    if (i == count) break;
    // A ZDLE with no partner at the very end stands for nothing.
    if (++i == count) break;
    const unsigned char x = in[i++];
    out[n++] = x == ZRUB0 ? 0x7F : x == ZRUB1 ? 0xFF : static_cast<unsigned char>(x ^ 0x40);
  }
  return n;
}

int TavZmdEscape(unsigned char* bytes, int count) {
  if (count <= 0) return 0;
  TempBlockList blocks;
  auto* scratch = blocks.TakeAs<unsigned char>(2 * static_cast<std::size_t>(count));
  if (scratch == nullptr) return -1;
  const int n = TavZmdEscapeInto(bytes, count, scratch);
  std::memcpy(bytes, scratch, n);
  return n;
}

int TavZmdUnescape(unsigned char* bytes, int count) {
  if (count <= 0) return 0;
  TempBlockList blocks;
  auto* scratch = blocks.TakeAs<unsigned char>(2 * static_cast<std::size_t>(count));
  if (scratch == nullptr) return -1;
  const int n = TavZmdUnescapeInto(bytes, count, scratch);
  std::memcpy(bytes, scratch, n);
  return n;
}

int TavZmdEscapeCode(int mode, unsigned char* bytes, int count) {
  return mode == 1 ? TavZmdEscape(bytes, count) : TavZmdUnescape(bytes, count);
}
