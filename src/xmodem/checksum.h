// The error-detection codes: the XMODEM 8-bit sum, CRC-16/XMODEM (headers,
// subpackets, blocks), the ZMODEM CRC-32 register over a buffer and the file
// CRC-32 answering a ZMODEM ZCRC request.
#pragma once

#include <array>
#include <cstdint>

#include "platform/win.h"

int TavZmdSumCheck(const unsigned char* block, int length);
std::uint32_t TavZmdCrc16Byte(unsigned char byte, std::uint32_t reg);
std::uint16_t TavZmdCrc16(const unsigned char* data, int length);
std::uint32_t TavZmdCrc32Byte(unsigned char byte, std::uint32_t reg);
// The CRC-32 register carried on over a buffer, as TavZmdCrc32Byte would
// leave it after each byte in turn; no initial value or final complement.
std::uint32_t TavZmdCrc32Buffer(const unsigned char* data, int length, std::uint32_t reg);
std::uint32_t TavZmdCrc32(win::HFILE file);
// The published protocol's CRC-32 (register all ones, complemented at the
// end) of the first `length` bytes of `file`, as a ZCRC request for them is
// answered; false when the file holds fewer or cannot be read. The file's
// position is left where the pass ended.
bool TavZmdPrefixCrc32(win::HFILE file, std::int64_t length, std::uint32_t* crc);
void TavZmdLongToBytes(std::uint32_t value, unsigned char* bytes);
void TavZmdBytesToLong(std::uint32_t* value, const unsigned char* bytes);

extern const std::array<std::uint32_t, 256> kCrc16Table;
extern const std::array<std::uint32_t, 256> kCrc32Table;
