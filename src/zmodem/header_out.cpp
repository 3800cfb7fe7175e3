// ZMODEM headers on their way out. Every header leaves through
// TavZmdSendHeader, which also remembers the last one (form, type and four
// bytes) for the library's lifetime, so that a time-out or a ZNAK from the
// peer can send it again unchanged (form ZRESEND).
#include <cstring>

#include "host/port/port.h"
#include "session/services.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"

namespace {

// The hex form is the longest: two pads, ZDLE, 'B', 14 digits, CR, LF, XON;
// a ZBIN32 one takes as many at most (three lead bytes, nine escaped).
constexpr int kHeaderBufferSize = 21;

unsigned char cLastForm = 0;
unsigned char cLastType = 0;
unsigned char* pLastBytes = nullptr;  // none stands for four zero bytes

bool EndsWithoutXon(unsigned char type) { return type == ZACK || type == ZFIN; }

}  // namespace

int TavZmdMakeHexHeader(unsigned char* image) {
  static constexpr char kDigits[] = "0123456789abcdef";
  unsigned char wire[kHeaderBufferSize];
  int n = 0;
  wire[n++] = ZPAD;
  wire[n++] = ZPAD;
  wire[n++] = ZDLE;
  wire[n++] = ZHEX;
  for (int i = 3; i <= 9; ++i) {
    wire[n++] = static_cast<unsigned char>(kDigits[image[i] >> 4]);
    wire[n++] = static_cast<unsigned char>(kDigits[image[i] & 0x0F]);
  }
  wire[n++] = '\r';
  wire[n++] = '\n';
  if (!EndsWithoutXon(image[3])) wire[n++] = XON;
  std::memcpy(image, wire, static_cast<std::size_t>(n));
  return 1;
}

int TavZmdSendHeader(unsigned char form, unsigned char type, unsigned char* bytes) {
  if (pLastBytes == nullptr) {
    pLastBytes = static_cast<unsigned char*>(KupDpmAlloc(4));
    if (pLastBytes == nullptr) return 0;
    std::memset(pLastBytes, 0, 4);
  }
  const unsigned char* fields = bytes;
  if (form == ZRESEND) {
    form = cLastForm;
    type = cLastType;
    fields = pLastBytes;
    if (bytes != nullptr) std::memcpy(bytes, pLastBytes, 4);
  } else {
    cLastForm = form;
    cLastType = type;
    if (bytes != nullptr) {
      std::memcpy(pLastBytes, bytes, 4);
    } else {
      KupDpmFree(pLastBytes);
      pLastBytes = nullptr;
    }
  }

  unsigned char image[kHeaderBufferSize] = {};
  image[0] = ZPAD;
  image[1] = ZDLE;
  image[2] = form;
  image[3] = type;
  if (fields != nullptr) std::memcpy(image + 4, fields, 4);
  if (form == ZBIN32) {
    // Type, P0..P3 and their CRC-32 low byte first, all escaped.
    unsigned char raw[9];
    std::memcpy(raw, image + 3, 5);
    TavZmdLongToBytes(~TavZmdCrc32Buffer(raw, 5, ~0u), raw + 5);
    const int length = 3 + TavZmdEscapeInto(raw, 9, image + 3);
    tavhpt::SendBytes(image, static_cast<win::DWORD>(length));
    return 1;
  }
  const std::uint16_t crc = TavZmdCrc16(image + 3, 5);
  image[8] = static_cast<unsigned char>(crc & 0xFF);
  image[9] = static_cast<unsigned char>(crc >> 8);

  int length;
  if (form == ZHEX) {
    TavZmdMakeHexHeader(image);
    length = EndsWithoutXon(type) ? 20 : 21;
  } else {
    // Seven bytes escape to at most 14, which fit behind the three lead bytes.
    unsigned char raw[7];
    std::memcpy(raw, image + 3, 7);
    length = 3 + TavZmdEscapeInto(raw, 7, image + 3);
  }
  tavhpt::SendBytes(image, static_cast<win::DWORD>(length));
  return 1;
}
