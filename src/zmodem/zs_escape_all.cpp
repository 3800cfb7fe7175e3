// The sender's binary headers and subpackets, for a receiver that asked in
// its ZRINIT for every control byte to be escaped (the ZF0 flag ESCCTL), or
// for a line our caller's options say is not 8-bit clean.
// Such a receiver takes a plain control byte for line noise and drops it,
// so the fixed escape set of the framing is not enough for it: here every
// byte 0x00-0x1F and 0x80-0x9F goes as ZDLE and the byte XOR 0x40, which
// also covers the fixed set (DLE, XON, XOFF, ZDLE, CR). Any other receiver
// gets the framing's own headers and subpackets unchanged. Either way the
// frames are ZBIN32 with CRC-32 once the receiver offered CANFC32 and our
// options take it.
#include <cstdint>

#include "host/port/port.h"
#include "session/tavzmd_data.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zs_engine.h"

namespace {

// Every byte escaped at worst: a subpacket of the stream's largest data,
// its end and four CRC bytes; a header is far shorter.
constexpr int kWireSize = 2 * kZsSubpacketData + 2 + 8;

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

// The check bytes of `count` bytes of data and, when `end` is not 0, the
// end byte: the CRC-32 low byte first, or the CRC-16 high byte first.
// Returns how many.
int CheckBytes(const unsigned char* data, int count, unsigned char end, unsigned char* out) {
  const int ends = end != 0 ? 1 : 0;
  if (zs.fCrc32) {
    TavZmdLongToBytes(~TavZmdCrc32Buffer(&end, ends, TavZmdCrc32Buffer(data, count, ~0u)), out);
    return 4;
  }
  const std::uint32_t crc = Crc16Of(&end, ends, Crc16Of(data, count));
  out[0] = static_cast<unsigned char>(crc >> 8);
  out[1] = static_cast<unsigned char>(crc & 0xFF);
  return 2;
}

}  // namespace

void TavZmdZS_SetFraming(const unsigned char* zrinitImage) {
  zs.fEscapeAll = (zrinitImage[7] & ESCCTL) != 0 || (TavZmdOptions() & TAVZMD_OPT_ESCAPE_ALL) != 0;
  zs.fCrc32 = (zrinitImage[7] & CANFC32) != 0 && (TavZmdOptions() & TAVZMD_OPT_CRC32) != 0;
}

void TavZmdZS_SendBinHeader(unsigned char type, const unsigned char* bytes) {
  if (!zs.fEscapeAll) {
    unsigned char copy[4] = {bytes[0], bytes[1], bytes[2], bytes[3]};
    TavZmdSendHeader(zs.fCrc32 ? ZBIN32 : ZBIN, type, copy);
    return;
  }
  unsigned char body[9] = {type, bytes[0], bytes[1], bytes[2], bytes[3]};
  const int n = 5 + CheckBytes(body, 5, 0, body + 5);
  unsigned char wire[3 + 2 * sizeof body] = {ZPAD, ZDLE, zs.fCrc32 ? ZBIN32 : ZBIN};
  const int length = 3 + EscapeAll(body, n, wire + 3);
  tavhpt::SendBytes(wire, static_cast<win::DWORD>(length));
}

void TavZmdZS_SendSubpacket(const unsigned char* data, int count, int kind) {
  if (!zs.fEscapeAll || count > kZsSubpacketData) {
    TavZmdSendDataSub(data, count, kind, zs.fCrc32);
    return;
  }
  const auto end = static_cast<unsigned char>(ZCRCE + kind - 1);
  unsigned char check[4];
  const int checks = CheckBytes(data, count, end, check);
  unsigned char wire[kWireSize];
  int n = EscapeAll(data, count, wire);
  wire[n++] = ZDLE;
  wire[n++] = end;
  n += EscapeAll(check, checks, wire + n);
  tavhpt::SendBytes(wire, static_cast<win::DWORD>(n));
}
