// The sender's binary headers and subpackets, for a receiver that asked in
// its ZRINIT for every control byte to be escaped (the ZF0 flag ESCCTL).
// Such a receiver takes a plain control byte for line noise and drops it,
// so the fixed escape set of the framing is not enough for it: here every
// byte 0x00-0x1F and 0x80-0x9F goes as ZDLE and the byte XOR 0x40, which
// also covers the fixed set (DLE, XON, XOFF, ZDLE, CR). Any other receiver
// gets the framing's own headers and subpackets unchanged.
#include <cstdint>

#include "host/port/port.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zs_engine.h"

namespace {

constexpr unsigned char kEscCtl = 0x40;  // ZF0 of ZRINIT: escape all control bytes
// Every byte escaped at worst: a subpacket of the stream's largest data,
// its end and two CRC bytes; a header is far shorter.
constexpr int kWireSize = 2 * kZsSubpacketData + 2 + 4;

bool IsControl(unsigned char b) { return (b & 0x60) == 0; }

int EscapeAll(const unsigned char* in, int count, unsigned char* out) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (IsControl(in[i])) {
      out[n++] = ZDLE;
      out[n++] = static_cast<unsigned char>(in[i] ^ 0x40);
    } else {
      out[n++] = in[i];
    }
  }
  return n;
}

std::uint32_t Crc16Of(const unsigned char* data, int count, std::uint32_t reg = 0) {
  for (int i = 0; i < count; ++i) reg = TavZmdCrc16Byte(data[i], reg);
  return reg;
}

}  // namespace

void TavZmdZS_SetEscapeAll(const unsigned char* zrinitImage) {
  zs.fEscapeAll = (zrinitImage[7] & kEscCtl) != 0;
}

void TavZmdZS_SendBinHeader(unsigned char type, const unsigned char* bytes) {
  if (!zs.fEscapeAll) {
    unsigned char copy[4] = {bytes[0], bytes[1], bytes[2], bytes[3]};
    TavZmdSendHeader(ZBIN, type, copy);
    return;
  }
  unsigned char body[7] = {type, bytes[0], bytes[1], bytes[2], bytes[3], 0, 0};
  const std::uint32_t crc = Crc16Of(body, 5);
  body[5] = static_cast<unsigned char>(crc >> 8);
  body[6] = static_cast<unsigned char>(crc & 0xFF);
  unsigned char wire[3 + 2 * sizeof body] = {ZPAD, ZDLE, ZBIN};
  const int n = 3 + EscapeAll(body, sizeof body, wire + 3);
  tavhpt::SendBytes(wire, static_cast<win::DWORD>(n));
}

void TavZmdZS_SendSubpacket(const unsigned char* data, int count, int kind) {
  if (!zs.fEscapeAll || count > kZsSubpacketData) {
    TavZmdSendDataSub(data, count, kind);
    return;
  }
  const auto end = static_cast<unsigned char>(ZCRCE + kind - 1);
  const std::uint32_t crc = Crc16Of(&end, 1, Crc16Of(data, count));
  const unsigned char crcBytes[2] = {static_cast<unsigned char>(crc >> 8),
                                     static_cast<unsigned char>(crc & 0xFF)};
  unsigned char wire[kWireSize];
  int n = EscapeAll(data, count, wire);
  wire[n++] = ZDLE;
  wire[n++] = end;
  n += EscapeAll(crcBytes, 2, wire + n);
  tavhpt::SendBytes(wire, static_cast<win::DWORD>(n));
}
