// The error-detection codes. Both CRC tables are built from their generator
// rule by the compiler and checked against known entries, so a typo in a
// hand-copied table cannot creep in.
#include "xmodem/checksum.h"

#include <utility>

#include "framework/kupdpm.h"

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

std::uint32_t TavZmdCrc16Byte(unsigned char byte, std::uint32_t reg) {
  const std::uint32_t index = ((reg >> 8) ^ byte) & 0xFF;
  return ((reg << 8) ^ kCrc16Table[index]) & 0xFFFF;
}

std::uint16_t TavZmdCrc16(const unsigned char* data, int length) {
  std::uint32_t reg = 0;
  for (int i = 0; i < length; ++i) reg = TavZmdCrc16Byte(data[i], reg);
  // Bytes exchanged: stored little-endian, the high byte goes first on the wire.
  return static_cast<std::uint16_t>(((reg & 0xFF) << 8) | (reg >> 8));
}

std::uint32_t TavZmdCrc32Byte(unsigned char byte, std::uint32_t reg) {
  return (reg >> 8) ^ kCrc32Table[(reg ^ byte) & 0xFF];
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
      for (win::UINT i = 0; i < got; ++i) reg = TavZmdCrc32Byte(chunk[i], reg);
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

void TavZmdLongToBytes(std::uint32_t value, unsigned char* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

void TavZmdBytesToLong(std::uint32_t* value, const unsigned char* bytes) {
  *value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
