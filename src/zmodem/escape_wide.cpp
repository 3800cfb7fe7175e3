// The escape rule without a branch per escape, for processors with byte
// compress (x86-64 with AVX-512 VBMI2). Escaping: each of 32 input bytes
// gets two output places, a ZDLE and the byte (XOR 0x40 when escaped), and
// the ZDLE places of the plain bytes are compressed away. Unescaping: in 64
// wire bytes the ZDLEs are compressed away and their partners turned back;
// a block whose last byte is a ZDLE leaves it to the next, and a block with
// a ZDLE before an end byte or another ZDLE is left to the careful path.
#include "zmodem/escape_wide.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The compiler's own permute and widening intrinsics leave a lane they do
// not read undefined, which it then reports as maybe uninitialised.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstdint>

#include "zmodem/zmodem_frame.h"

#define TAVZMD_WIDE \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi2,popcnt")))

namespace {

constexpr std::uint64_t kEven = 0x5555555555555555;

TAVZMD_WIDE inline __m512i Dup() {
  // Byte 2k and 2k+1 take input byte k.
  alignas(64) static const unsigned char index[64] = {
      0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
      11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18, 19, 19, 20, 20, 21, 21,
      22, 22, 23, 23, 24, 24, 25, 25, 26, 26, 27, 27, 28, 28, 29, 29, 30, 30, 31, 31};
  return _mm512_load_si512(index);
}

}  // namespace

bool TavZmdEscapeWideAvailable() {
  static const bool available =
      __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("bmi2");
  return available;
}

TAVZMD_WIDE int TavZmdEscapeWide(const unsigned char* in, int count, unsigned char* out, int* n) {
  int i = 0;
  int o = 0;
  const __m512i dup = Dup();
  const __m512i zdle = _mm512_set1_epi8(static_cast<char>(ZDLE));
  const __m256i low7Mask = _mm256_set1_epi8(0x7F);
  std::uint32_t atBefore = 0;  // the byte before the block is an at sign
  // 64 bytes stored from o: inside 2 x count while o + 64 <= 2 x count.
  while (i + 32 <= count && o + 64 <= 2 * count) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i low7 = _mm256_and_si256(v, low7Mask);
    const std::uint32_t always =
        _mm256_cmpeq_epi8_mask(low7, _mm256_set1_epi8(0x10)) |
        _mm256_cmpeq_epi8_mask(low7, _mm256_set1_epi8(0x11)) |
        _mm256_cmpeq_epi8_mask(low7, _mm256_set1_epi8(0x13)) |
        _mm256_cmpeq_epi8_mask(v, _mm256_set1_epi8(static_cast<char>(ZDLE)));
    const std::uint32_t at = _mm256_cmpeq_epi8_mask(low7, _mm256_set1_epi8(0x40));
    const std::uint32_t cr = _mm256_cmpeq_epi8_mask(low7, _mm256_set1_epi8(0x0D));
    if (i > 0) atBefore = (in[i - 1] & 0x7F) == 0x40 ? 1u : 0u;
    const std::uint32_t e = always | (cr & ((at << 1) | atBefore));
    const __m256i flipped =
        _mm256_mask_blend_epi8(e, v, _mm256_xor_si256(v, _mm256_set1_epi8(0x40)));
    __m512i d = _mm512_permutexvar_epi8(dup, _mm512_zextsi256_si512(flipped));
    d = _mm512_mask_mov_epi8(d, kEven, zdle);
    const std::uint64_t keep = _pdep_u64(e, kEven) | ~kEven;
    _mm512_storeu_si512(out + o, _mm512_maskz_compress_epi8(keep, d));
    o += 32 + __builtin_popcount(e);
    i += 32;
  }
  *n = o;
  return i;
}

TAVZMD_WIDE int TavZmdUnescapeRunWide(const unsigned char* in, int count, unsigned char* out,
                                      int* n) {
  int i = 0;
  int o = 0;
  const __m512i zdle = _mm512_set1_epi8(static_cast<char>(ZDLE));
  while (i + 64 <= count) {
    const __m512i v = _mm512_loadu_si512(in + i);
    std::uint64_t z = _mm512_cmpeq_epi8_mask(v, zdle);
    // A ZDLE last in the block waits for its partner in the next.
    const std::uint64_t inBlock = ~(z & (std::uint64_t{1} << 63));
    z &= inBlock;
    const std::uint64_t partners = z << 1;
    const std::uint64_t ends =
        _mm512_cmpeq_epi8_mask(v, zdle) |
        _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(static_cast<char>(ZCRCE))),
                               _mm512_set1_epi8(ZCRCW - ZCRCE));
    if ((partners & ends) != 0) break;  // the subpacket's end, or a cancel
    __m512i y = _mm512_mask_blend_epi8(partners, v, _mm512_xor_si512(v, _mm512_set1_epi8(0x40)));
    y = _mm512_mask_mov_epi8(y, partners & _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(ZRUB0)),
                             _mm512_set1_epi8(0x7F));
    y = _mm512_mask_mov_epi8(y, partners & _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(ZRUB1)),
                             _mm512_set1_epi8(static_cast<char>(0xFF)));
    const std::uint64_t keep = ~z & inBlock;
    _mm512_storeu_si512(out + o, _mm512_maskz_compress_epi8(keep, y));
    o += __builtin_popcountll(keep);
    i += (inBlock >> 63) != 0 ? 64 : 63;
  }
  *n = o;
  return i;
}

#else

bool TavZmdEscapeWideAvailable() { return false; }
int TavZmdEscapeWide(const unsigned char*, int, unsigned char*, int* n) {
  *n = 0;
  return 0;
}
int TavZmdUnescapeRunWide(const unsigned char*, int, unsigned char*, int* n) {
  *n = 0;
  return 0;
}

#endif
