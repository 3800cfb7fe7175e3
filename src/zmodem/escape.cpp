// The ZDLE escape rule of binary headers and data subpackets. A byte that
// flow control or the escape itself could swallow (DLE, XON, XOFF, their
// high-bit twins and ZDLE) travels as ZDLE and the byte XOR 0x40, and so
// does a CR right after an at sign, which some remote hosts would read as
// the start of a command. Undoing also knows ZRUB0 and ZRUB1, which stand
// for 0x7F and 0xFF.
#include <bit>
#include <cstdint>
#include <cstring>

#include "zmodem/escape_wide.h"
#include "zmodem/zmodem_frame.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

unsigned char Unescaped(unsigned char x) {
  return x == ZRUB0 ? 0x7F : x == ZRUB1 ? 0xFF : static_cast<unsigned char>(x ^ 0x40);
}

// A byte after a ZDLE that makes an escaped pair with it: not a subpacket's
// end byte, nor another ZDLE (a cancel, or damage).
bool IsEscapedPartner(unsigned char x) { return x != ZDLE && (x < ZCRCE || x > ZCRCW); }

#if defined(__SSE2__)
__m128i Load16(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
void Store16(unsigned char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
unsigned Mask(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
__m128i Equal(__m128i v, unsigned char b) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)));
}

// Sixteen bytes at a time: one mask of the bytes the rule escapes, and the
// plain bytes between them go out in sixteen-byte stores (each store may
// write past what it keeps; the next overwrites it). A block is taken only
// while its loads stay inside the input (the last escape's rest is loaded
// from up to 31 bytes on) and its stores, at most 48 bytes on from where the
// block's output starts, inside the 2 x count of output. Returns the input
// bytes done (from i on); *n is the output count (on from *n).
int EscapeBlocks(const unsigned char* in, int count, unsigned char* out, int i, int* n) {
  int o = *n;
  while (i + 32 <= count && o + 48 <= 2 * count) {
    const __m128i v = Load16(in + i);
    const __m128i low7 = _mm_and_si128(v, _mm_set1_epi8(0x7F));
    const unsigned always = Mask(_mm_or_si128(_mm_or_si128(Equal(low7, 0x10), Equal(low7, 0x11)),
                                              _mm_or_si128(Equal(low7, 0x13), Equal(v, ZDLE))));
    const unsigned atBefore = (Mask(Equal(low7, 0x40)) << 1) | (i > 0 && IsAt(in[i - 1]) ? 1u : 0u);
    unsigned escapes = always | (Mask(Equal(low7, 0x0D)) & atBefore);
    int done = 0;  // bytes of the block already out
    while (escapes != 0) {
      const int k = std::countr_zero(escapes);
      Store16(out + o, Load16(in + i + done));
      o += k - done;
      out[o++] = ZDLE;
      out[o++] = static_cast<unsigned char>(in[i + k] ^ 0x40);
      done = k + 1;
      escapes &= escapes - 1;
    }
    Store16(out + o, Load16(in + i + done));
    o += 16 - done;
    i += 16;
  }
  *n = o;
  return i;
}

// The plain bytes up to the next ZDLE in sixteen-byte loads and stores;
// see TavZmdUnescapeRun.
int UnescapeRunBlocks(const unsigned char* in, int count, unsigned char* out, int i, int* n,
                      bool* stop) {
  int o = *n;
  while (i + 16 <= count) {
    const __m128i v = Load16(in + i);
    const unsigned zdle = Mask(Equal(v, ZDLE));
    Store16(out + o, v);
    if (zdle == 0) {
      i += 16;
      o += 16;
      continue;
    }
    const int k = std::countr_zero(zdle);
    i += k;
    o += k;
    if (i + 1 >= count || !IsEscapedPartner(in[i + 1])) {
      *stop = true;
      break;
    }
    out[o++] = Unescaped(in[i + 1]);
    i += 2;
  }
  *n = o;
  return i;
}
#endif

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
  if (TavZmdEscapeWideAvailable()) i = TavZmdEscapeWide(in, count, out, &n);
#if defined(__SSE2__)
  i = EscapeBlocks(in, count, out, i, &n);
#endif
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
    out[n++] = Unescaped(in[i++]);
  }
  return n;
}

int TavZmdUnescapeRun(const unsigned char* in, int count, unsigned char* out, int* written) {
  int i = 0;
  int n = 0;
  bool stop = false;
  if (TavZmdEscapeWideAvailable()) i = TavZmdUnescapeRunWide(in, count, out, &n);
#if defined(__SSE2__)
  i = UnescapeRunBlocks(in, count, out, i, &n, &stop);
#endif
  while (!stop && i < count) {
    const void* zdle = std::memchr(in + i, ZDLE, static_cast<std::size_t>(count - i));
    const int at = zdle ? static_cast<int>(static_cast<const unsigned char*>(zdle) - in) : count;
    std::memcpy(out + n, in + i, static_cast<std::size_t>(at - i));
    n += at - i;
    i = at;
    if (i == count || i + 1 == count || !IsEscapedPartner(in[i + 1])) break;
    out[n++] = Unescaped(in[i + 1]);
    i += 2;
  }
  *written = n;
  return i;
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
