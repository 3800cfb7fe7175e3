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
constexpr std::uint64_t kLow7 = kOnes * 0x7F;

// The high bit of each byte of `word` that is zero; no carry crosses a byte,
// so every byte is told exactly.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// Flags, in the high bit of each byte, exactly the bytes of `word` that the
// rule escapes. `atBefore` is 0x80 when the byte before the word is an at
// sign. Bytes count from the low end of the word.
constexpr std::uint64_t Escapes(std::uint64_t word, std::uint64_t atBefore) {
  const std::uint64_t low7 = word & kLow7;
  const std::uint64_t always = ZeroBytes(low7 ^ (kOnes * 0x10)) | ZeroBytes(low7 ^ (kOnes * 0x11)) |
                               ZeroBytes(low7 ^ (kOnes * 0x13)) | ZeroBytes(word ^ (kOnes * ZDLE));
  const std::uint64_t afterAt = (ZeroBytes(low7 ^ (kOnes * 0x40)) << 8) | atBefore;
  return always | (ZeroBytes(low7 ^ (kOnes * 0x0D)) & afterAt);
}
static_assert(Escapes(0x0D40'9318'1211'1090, 0) == 0x8000'8080'0080'8080);
static_assert(Escapes(0x0D, 0x80) == 0x80 && Escapes(0x0D, 0) == 0);

// The byte rule, for the byte at in[i]; returns the new output count.
int EscapeOne(const unsigned char* in, int i, unsigned char* out, int n) {
  const unsigned char b = in[i];
  const unsigned char cls = kEscapeClass.entry[b];
  if (cls == kAlways || (cls == kAfterAt && i > 0 && IsAt(in[i - 1]))) {
    out[n++] = ZDLE;
    out[n++] = static_cast<unsigned char>(b ^ 0x40);
  } else {
    out[n++] = b;
  }
  return n;
}

// Writes the bytes of `word` from byte `from` on (all eight places are
// written, the caller keeps 8 - from of them).
void PutRest(std::uint64_t word, int from, unsigned char* out) {
  const std::uint64_t rest = word >> (8 * from);
  std::memcpy(out, &rest, 8);
}

}  // namespace

// Eight bytes at a time where the machine keeps a word's first byte in its
// low bits: the escapes of a word are found all at once, and the bytes
// between them are copied by the word. In file data four words in five
// need no escape at all. A word is taken only while its worst case (all
// escaped, plus the eight places a copy writes) fits in the 2 × count
// bytes of output every caller provides; the rest goes byte by byte.
int TavZmdEscapeInto(const unsigned char* in, int count, unsigned char* out) {
  int n = 0;
  int i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    while (i + 8 <= count && n + 24 <= 2 * count) {
      std::uint64_t word;
      std::memcpy(&word, in + i, 8);
      std::uint64_t escapes = Escapes(word, i > 0 && IsAt(in[i - 1]) ? 0x80 : 0);
      int done = 0;  // bytes of the word already out
      while (escapes != 0) {
        const int k = std::countr_zero(escapes) / 8;
        PutRest(word, done, out + n);
        n += k - done;
        out[n++] = ZDLE;
        out[n++] = static_cast<unsigned char>(in[i + k] ^ 0x40);
        done = k + 1;
        escapes &= escapes - 1;
      }
      if (done < 8) {
        PutRest(word, done, out + n);
        n += 8 - done;
      }
      i += 8;
    }
  }
  for (; i < count; ++i) n = EscapeOne(in, i, out, n);
  return n;
}

// Moves the runs between escapes in one piece each: in received data they
// are tens of bytes long.
int TavZmdUnescapeInto(const unsigned char* in, int count, unsigned char* out) {
  int n = 0;
  int i = 0;
  while (i < count) {
    const void* found = std::memchr(in + i, ZDLE, static_cast<std::size_t>(count - i));
    const int end = found ? static_cast<int>(static_cast<const unsigned char*>(found) - in) : count;
    const int run = end - i;
    if (out + n != in + i) std::memmove(out + n, in + i, static_cast<std::size_t>(run));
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
  std::memcpy(bytes, scratch, static_cast<std::size_t>(n));
  return n;
}

int TavZmdUnescape(unsigned char* bytes, int count) {
  if (count <= 0) return 0;
  TempBlockList blocks;
  auto* scratch = blocks.TakeAs<unsigned char>(2 * static_cast<std::size_t>(count));
  if (scratch == nullptr) return -1;
  const int n = TavZmdUnescapeInto(bytes, count, scratch);
  std::memcpy(bytes, scratch, static_cast<std::size_t>(n));
  return n;
}

int TavZmdEscapeCode(int mode, unsigned char* bytes, int count) {
  return mode == 1 ? TavZmdEscape(bytes, count) : TavZmdUnescape(bytes, count);
}
