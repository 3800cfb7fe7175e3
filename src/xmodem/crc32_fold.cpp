// CRC-32 (reflected, polynomial 0xEDB88320) by folding: four 128-bit lanes
// of the message are multiplied (carry-less) by x^(512+64) and x^512 modulo
// the polynomial and added to the next 64 bytes, so the register never waits
// on a table look-up; the lanes are then folded into one, and 128 bits are
// brought down to 32 by one more fold and a Barrett reduction. Each constant
// is a power of x modulo the polynomial, bit-reflected, shifted by one. The
// machine is asked once whether it has the instructions; without them (or
// off x86-64) the caller keeps to its tables.
#include "xmodem/crc32_fold.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

namespace {

// x^(4*128+32) and x^(4*128-32): one lane over the next 64 bytes.
constexpr std::uint64_t kFold4Lo = 0x154442BD4;
constexpr std::uint64_t kFold4Hi = 0x1C6E41596;
// x^(128+32) and x^(128-32): one lane over the next 16 bytes.
constexpr std::uint64_t kFold1Lo = 0x1751997D0;
constexpr std::uint64_t kFold1Hi = 0x0CCAA009E;
// x^64: 96 bits to 64.
constexpr std::uint64_t kFold64 = 0x163CD6124;
// The polynomial P'(x) and the Barrett constant mu = x^64 / P(x).
constexpr std::uint64_t kPoly = 0x1DB710641;
constexpr std::uint64_t kMu = 0x1F7011641;

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul,sse2"))) std::uint32_t FoldAll(const unsigned char* data, int length,
                                                             std::uint32_t reg) {
  __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x2 = Load(data + 16);
  __m128i x3 = Load(data + 32);
  __m128i x4 = Load(data + 48);
  int i = 64;
  const __m128i k4 =
      _mm_set_epi64x(static_cast<long long>(kFold4Hi), static_cast<long long>(kFold4Lo));
  for (; i + 64 <= length; i += 64) {
    x1 = Fold(x1, k4, Load(data + i));
    x2 = Fold(x2, k4, Load(data + i + 16));
    x3 = Fold(x3, k4, Load(data + i + 32));
    x4 = Fold(x4, k4, Load(data + i + 48));
  }
  const __m128i k1 =
      _mm_set_epi64x(static_cast<long long>(kFold1Hi), static_cast<long long>(kFold1Lo));
  x1 = Fold(x1, k1, x2);
  x1 = Fold(x1, k1, x3);
  x1 = Fold(x1, k1, x4);
  for (; i + 16 <= length; i += 16) x1 = Fold(x1, k1, Load(data + i));

  // 128 bits to 64: the low half, times x^(128-32), onto the high half.
  const __m128i low32 = _mm_set_epi32(0, -1, 0, -1);
  __m128i t = _mm_clmulepi64_si128(x1, k1, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
  // 96 bits to 64.
  const __m128i k64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k64, 0x00), t);
  // Barrett: 64 bits to the 32 of the register.
  const __m128i pm = _mm_set_epi64x(static_cast<long long>(kMu), static_cast<long long>(kPoly));
  t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), pm, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), pm, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

}  // namespace

bool TavZmdCrc32FoldAvailable() {
  static const bool available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return available;
}

std::uint32_t TavZmdCrc32Fold(const unsigned char* data, int length, std::uint32_t reg) {
  return FoldAll(data, length, reg);
}

#else

bool TavZmdCrc32FoldAvailable() { return false; }

std::uint32_t TavZmdCrc32Fold(const unsigned char*, int, std::uint32_t reg) { return reg; }

#endif
