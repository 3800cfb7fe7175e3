/*
 * Finds ZMODEM header starts among the line's bytes and tells real headers from text that
 * resembles them. ScanLine says how many bytes can be shown at once and whether a header start
 * follows; CheckHeaderCrc then takes the bytes after "**" ZDLE and decides by CRC. No state is
 * kept between calls, so while the answer is partial or Incomplete the caller must keep the bytes
 * and present them again with more. HexHeader builds what CheckHeaderCrc accepts, from the same
 * CRC routine.
 */
#include "header_watch.h"

#include <cctype>
#include <cstdint>

namespace cli::term {

LineScan ScanLine(const unsigned char* data, std::size_t size) {
  LineScan scan;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '*') continue;
    const std::size_t left = size - i;
    // A byte not yet received counts as a match, so a lone "*" at the end is held back. In "***"
    // ZDLE the first star fails, as the third byte is no ZDLE, and the scan stops at the second
    // with show = 1.
    const bool startsHere = (left < 2 || data[i + 1] == '*') && (left < 3 || data[i + 2] == kZdle);
    if (!startsHere) continue;
    scan.show = i;
    if (left >= kHeaderStart + kCheckedBytes) {
      scan.header = true;
    } else {
      scan.partial = true;
    }
    return scan;
  }
  scan.show = size;
  return scan;
}

namespace {

// A header's frame type and four data bytes.
constexpr std::size_t kHeaderData = 5;

// Takes the high bit first from a start of 0, so five zero bytes give a CRC of 0. The casts drop
// what the shift moves past 16 bits.
std::uint16_t Crc16(const unsigned char* data, std::size_t size) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

// Works low bit first, the mirror of Crc16, starting from all ones and inverted at the end.
std::uint32_t Crc32(const unsigned char* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // the hex form writes its digits in lower case
}

// Reads seven bytes from 14 digits. A wrong digit is reported as soon as its pair is there, so
// text is released without waiting for the rest.
HeaderCrc CheckHex(const unsigned char* data, std::size_t size) {
  constexpr std::size_t kBytes = kHeaderData + 2;
  unsigned char bytes[kBytes];
  for (std::size_t i = 0; i < kBytes; ++i) {
    if (size < 2 * i + 2) return HeaderCrc::Incomplete;
    const int high = HexValue(data[2 * i]);
    const int low = HexValue(data[2 * i + 1]);
    if (high < 0 || low < 0) return HeaderCrc::Wrong;
    bytes[i] = static_cast<unsigned char>(high << 4 | low);
  }
  const unsigned sent = static_cast<unsigned>(bytes[kHeaderData] << 8 | bytes[kHeaderData + 1]);
  return Crc16(bytes, kHeaderData) == sent ? HeaderCrc::Right : HeaderCrc::Wrong;
}

// A binary header: its bytes ZDLE-escaped, the CRC 2 bytes high first
// (CRC-16) or 4 bytes low first (CRC-32).
HeaderCrc CheckBinary(const unsigned char* data, std::size_t size, std::size_t crcBytes) {
  unsigned char bytes[kHeaderData + 4]{};
  std::size_t at = 0;
  // `n` counts decoded bytes and `at` raw ones, which run ahead by one for each escape: 0x18 0x58
  // decodes to the single byte 0x18.
  for (std::size_t n = 0; n < kHeaderData + crcBytes; ++n) {
    if (at >= size) return HeaderCrc::Incomplete;
    unsigned char c = data[at++];
    if (c == kZdle) {
      // An escape whose second byte has not come yet is unfinished, not wrong.
      if (at >= size) return HeaderCrc::Incomplete;
      c = static_cast<unsigned char>(data[at++] ^ 0x40);
    }
    bytes[n] = c;
  }
  if (crcBytes == 2) {
    const unsigned sent = static_cast<unsigned>(bytes[kHeaderData] << 8 | bytes[kHeaderData + 1]);
    return Crc16(bytes, kHeaderData) == sent ? HeaderCrc::Right : HeaderCrc::Wrong;
  }
  std::uint32_t sent = 0;
  // The bytes 78 56 34 12 give 0x12345678.
  for (std::size_t i = 0; i < 4; ++i) sent |= std::uint32_t{bytes[kHeaderData + i]} << (8 * i);
  return Crc32(bytes, kHeaderData) == sent ? HeaderCrc::Right : HeaderCrc::Wrong;
}

}  // namespace

HeaderCrc CheckHeaderCrc(const unsigned char* data, std::size_t size) {
  if (size == 0) return HeaderCrc::Incomplete;
  switch (data[0]) {
    case 'B':
      return CheckHex(data + 1, size - 1);
    case 'A':
      return CheckBinary(data + 1, size - 1, 2);
    case 'C':
      return CheckBinary(data + 1, size - 1, 4);
    default:
      return HeaderCrc::Wrong;
  }
}

std::string HexHeader(unsigned char type) {
  unsigned char bytes[kHeaderData + 2] = {type, 0, 0, 0, 0, 0, 0};
  const std::uint16_t crc = Crc16(bytes, kHeaderData);
  bytes[kHeaderData] = static_cast<unsigned char>(crc >> 8);
  bytes[kHeaderData + 1] = static_cast<unsigned char>(crc & 0xFF);
  static const char kDigits[] = "0123456789abcdef";
  // The literal is split because "B" is a hex digit and would otherwise be read as part of the
  // \x18 escape.
  std::string out =
      "**\x18"
      "B";
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out + "\r\x8a\x11";
}

// A right CRC implies that all the digits were valid, so neither HexValue here can be -1.
int HexHeaderType(const unsigned char* data, std::size_t size) {
  if (size < 3 || data[0] != 'B' || CheckHeaderCrc(data, size) != HeaderCrc::Right) return -1;
  return HexValue(data[1]) << 4 | HexValue(data[2]);
}

// Takes no size: the caller must have kCheckedBytes bytes at `checked`.
bool IsReceiverReady(const unsigned char* checked) {
  return checked[0] == 'B' && checked[1] == '0' && checked[2] == '1';
}

std::size_t HexHeaderRest(const unsigned char* data, std::size_t size) {
  // A hex header's rest: the frame type's second digit is read by the
  // check, then 4 data bytes and 2 CRC bytes in 12 hex digits.
  constexpr std::size_t kDigits = 12;
  std::size_t n = 0;
  while (n < size && n < kDigits && std::isxdigit(data[n])) ++n;
  // The line end is counted only after all 12 digits, so a header cut short does not swallow a CR
  // that follows it.
  if (n < kDigits) return n;
  if (n < size && data[n] == '\r') ++n;
  if (n < size && (data[n] == '\n' || data[n] == 0x8a)) ++n;
  if (n < size && data[n] == 0x11) ++n;
  return n;
}

}  // namespace cli::term
