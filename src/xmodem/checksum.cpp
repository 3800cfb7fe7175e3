// The error-detection codes. Both CRC tables are built from their generator
// rule by the compiler and checked against known entries, so a typo in a
// hand-copied table cannot creep in.
#include "xmodem/checksum.h"

#include <utility>

#include "framework/kupdpm.h"
#include "xmodem/crc32_fold.h"

namespace {

// Entry i: CRC-16 of the single byte i, polynomial 0x1021, MSB first, register 0.
constexpr std::array<std::uint32_t, 256> MakeCrc16Table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t reg = i << 8;
    for (int bit = 0; bit < 8; ++bit) {
      reg = (reg & 0x8000) ? ((reg << 1) ^ 0x1021) : (reg << 1);
    }
    table[i] = reg & 0xFFFF;
  }
  return table;
}

// Entry i: reflected CRC of byte i with the reflected polynomial 0xEDB88320.
constexpr std::array<std::uint32_t, 256> MakeCrc32Table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t reg = i;
    for (int bit = 0; bit < 8; ++bit) {
      reg = (reg & 1) ? ((reg >> 1) ^ 0xEDB88320u) : (reg >> 1);
    }
    table[i] = reg;
  }
  return table;
}

// The file is read in chunks of this size: large enough that a file of a
// few megabytes takes a few hundred reads, small enough for a scratch block.
constexpr win::UINT kCrcChunk = 10240;

// Folding starts four lanes of sixteen bytes; below that the tables serve.
constexpr int kFoldShortest = 64;

}  // namespace

extern constexpr std::array<std::uint32_t, 256> kCrc16Table = MakeCrc16Table();
extern constexpr std::array<std::uint32_t, 256> kCrc32Table = MakeCrc32Table();

static_assert(kCrc16Table[0] == 0 && kCrc16Table[1] == 0x1021 && kCrc16Table[128] == 0x9188 &&
              kCrc16Table[255] == 0x1EF0);
static_assert(kCrc32Table[0] == 0 && kCrc32Table[1] == 0x77073096 &&
              kCrc32Table[128] == 0xEDB88320 && kCrc32Table[255] == 0x2D02EF8D);

int TavZmdSumCheck(const unsigned char* block, int length) {
  if (length < 1) return 0;
  unsigned char sum = 0;
  for (int i = 0; i < length - 1; ++i) sum = static_cast<unsigned char>(sum + block[i]);
  return sum == block[length - 1] ? 1 : 0;
}

namespace {

// Private copies of the tables: the exported ones are reached through the
// symbol table in a shared library, these directly.
constexpr auto kCrc16 = MakeCrc16Table();
constexpr auto kCrc32 = MakeCrc32Table();

// Slice k, entry x: the CRC-16 of byte x followed by k zero bytes. By the
// linearity of the CRC, sixteen bytes then fold into the register with
// sixteen independent look-ups instead of a chain of sixteen, which is what
// lets a subpacket be checked at the speed the port delivers it. Sixteen
// slices (8 KiB, well inside the first-level cache) run about twice as fast
// as eight here; more gain nothing.
constexpr int kSlices = 16;
constexpr std::array<std::array<std::uint16_t, 256>, kSlices> MakeCrc16Slices() {
  std::array<std::array<std::uint16_t, 256>, kSlices> slices{};
  for (std::size_t x = 0; x < 256; ++x) {
    std::uint32_t reg = kCrc16[x];
    for (std::size_t k = 0; k < static_cast<std::size_t>(kSlices); ++k) {
      slices[k][x] = static_cast<std::uint16_t>(reg);
      reg = ((reg << 8) ^ kCrc16[(reg >> 8) & 0xFF]) & 0xFFFF;
    }
  }
  return slices;
}
constexpr auto kCrc16Slices = MakeCrc16Slices();
static_assert(kCrc16Slices[1][1] == ((0x1021u << 8) ^ kCrc16[0x10]) % 0x10000);

// The steps themselves, kept inside this file so the loops below inline them
// (an exported function may be interposed, so the compiler calls it).
inline std::uint32_t Crc16Step(unsigned char byte, std::uint32_t reg) {
  const std::uint32_t index = ((reg >> 8) ^ byte) & 0xFF;
  return ((reg << 8) ^ kCrc16[index]) & 0xFFFF;
}

inline std::uint32_t Crc32Step(unsigned char byte, std::uint32_t reg) {
  return (reg >> 8) ^ kCrc32[(reg ^ byte) & 0xFF];
}

// The same slicing for the reflected CRC-32: slice k, entry x is the
// register after byte x and then k zero bytes. Sixteen slices of 32-bit
// entries make 16 KiB, still well inside the first-level cache.
constexpr std::array<std::array<std::uint32_t, 256>, kSlices> MakeCrc32Slices() {
  std::array<std::array<std::uint32_t, 256>, kSlices> slices{};
  for (std::size_t x = 0; x < 256; ++x) {
    std::uint32_t reg = kCrc32[x];
    for (std::size_t k = 0; k < static_cast<std::size_t>(kSlices); ++k) {
      slices[k][x] = reg;
      reg = (reg >> 8) ^ kCrc32[reg & 0xFF];
    }
  }
  return slices;
}
constexpr auto kCrc32Slices = MakeCrc32Slices();
// The second slice's first entries as the common slicing tables give them.
static_assert(kCrc32Slices[0][1] == 0x77073096 && kCrc32Slices[1][1] == 0x191B3141 &&
              kCrc32Slices[1][2] == 0x32366282);

}  // namespace

std::uint32_t TavZmdCrc16Byte(unsigned char byte, std::uint32_t reg) {
  return Crc16Step(byte, reg);
}

std::uint16_t TavZmdCrc16(const unsigned char* data, int length) {
  std::uint32_t reg = 0;
  int i = 0;
  for (; i + kSlices <= length; i += kSlices) {
    const unsigned char* d = data + i;
    const auto& s = kCrc16Slices;
    reg = s[15][((reg >> 8) ^ d[0]) & 0xFF] ^ s[14][(reg ^ d[1]) & 0xFF] ^ s[13][d[2]] ^
          s[12][d[3]] ^ s[11][d[4]] ^ s[10][d[5]] ^ s[9][d[6]] ^ s[8][d[7]] ^ s[7][d[8]] ^
          s[6][d[9]] ^ s[5][d[10]] ^ s[4][d[11]] ^ s[3][d[12]] ^ s[2][d[13]] ^ s[1][d[14]] ^
          s[0][d[15]];
  }
  for (; i < length; ++i) reg = Crc16Step(data[i], reg);
  // Bytes exchanged: stored little-endian, the high byte goes first on the wire.
  return static_cast<std::uint16_t>(((reg & 0xFF) << 8) | (reg >> 8));
}

std::uint32_t TavZmdCrc32Byte(unsigned char byte, std::uint32_t reg) {
  return Crc32Step(byte, reg);
}

// The register is the caller's, so a subpacket's data and then its end byte
// can be fed in two calls. All four register bytes meet the first four data
// bytes; gathered into one word (a single load here) they run an eighth
// faster than met byte by byte, level with the CRC-16 above.
// Where the processor multiplies without carries, the whole sixteen-byte
// blocks of a buffer long enough go by folding (about ten times faster than
// the slices), and only the tail by the tables.
std::uint32_t TavZmdCrc32Buffer(const unsigned char* data, int length, std::uint32_t reg) {
  int i = 0;
  if (length >= kFoldShortest && TavZmdCrc32FoldAvailable()) {
    i = length & ~15;
    reg = TavZmdCrc32Fold(data, i, reg);
  }
  for (; i + kSlices <= length; i += kSlices) {
    const unsigned char* d = data + i;
    const auto& s = kCrc32Slices;
    const std::uint32_t w =
        reg ^ (static_cast<std::uint32_t>(d[0]) | static_cast<std::uint32_t>(d[1]) << 8 |
               static_cast<std::uint32_t>(d[2]) << 16 | static_cast<std::uint32_t>(d[3]) << 24);
    reg = s[15][w & 0xFF] ^ s[14][(w >> 8) & 0xFF] ^ s[13][(w >> 16) & 0xFF] ^ s[12][w >> 24] ^
          s[11][d[4]] ^ s[10][d[5]] ^ s[9][d[6]] ^ s[8][d[7]] ^ s[7][d[8]] ^ s[6][d[9]] ^
          s[5][d[10]] ^ s[4][d[11]] ^ s[3][d[12]] ^ s[2][d[13]] ^ s[1][d[14]] ^ s[0][d[15]];
  }
  for (; i < length; ++i) reg = Crc32Step(data[i], reg);
  return reg;
}

// Register 0, no final XOR, the result byte-reversed. A read error ends the
// pass with the CRC of what was read; without a scratch block nothing is
// read. Either way the file is left at its start.
std::uint32_t TavZmdCrc32(win::HFILE file) {
  std::uint32_t reg = 0;
  win::_llseek(file, 0, win::FILE_BEGIN);
  {
    TempBlockList blocks;
    auto* chunk = blocks.TakeAs<unsigned char>(kCrcChunk);
    while (chunk != nullptr) {
      const win::UINT got = win::_lread(file, chunk, kCrcChunk);
      if (got == 0 || got == static_cast<win::UINT>(-1)) break;
      reg = TavZmdCrc32Buffer(chunk, static_cast<int>(got), reg);
    }
  }
  win::_llseek(file, 0, win::FILE_BEGIN);
  unsigned char bytes[4];
  TavZmdLongToBytes(reg, bytes);
  std::swap(bytes[0], bytes[3]);
  std::swap(bytes[1], bytes[2]);
  std::uint32_t result = 0;
  TavZmdBytesToLong(&result, bytes);
  return result;
}

// Reads for a resume's check of local bytes, which may be gigabytes: few
// system calls for them.
constexpr win::UINT kPrefixChunk = 256 * 1024;

bool TavZmdPrefixCrc32(win::HFILE file, std::int64_t length, std::uint32_t* crc) {
  win::LARGE_INTEGER start{};
  if (!win::SetFilePointerEx(win::FileHandle(file), start, nullptr, win::FILE_BEGIN)) return false;
  TempBlockList blocks;
  auto* chunk = blocks.TakeAs<unsigned char>(kPrefixChunk);
  if (chunk == nullptr) return false;
  std::uint32_t reg = 0xFFFFFFFF;
  for (std::int64_t left = length; left > 0;) {
    const auto want = static_cast<win::UINT>(left < kPrefixChunk ? left : kPrefixChunk);
    const win::UINT got = win::_lread(file, chunk, want);
    if (got != want) return false;
    reg = TavZmdCrc32Buffer(chunk, static_cast<int>(got), reg);
    left -= got;
  }
  *crc = ~reg;
  return true;
}

void TavZmdLongToBytes(std::uint32_t value, unsigned char* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

void TavZmdBytesToLong(std::uint32_t* value, const unsigned char* bytes) {
  *value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
