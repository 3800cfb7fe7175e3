// CRC-32 by carry-less multiplication, where the processor has it.
#pragma once

#include <cstdint>

// Whether TavZmdCrc32Fold may be called on this machine (asked once).
bool TavZmdCrc32FoldAvailable();
// The CRC-32 register carried on over `length` bytes, as the table would
// leave it; `length` is at least 64 and a multiple of 16.
std::uint32_t TavZmdCrc32Fold(const unsigned char* data, int length, std::uint32_t reg);
