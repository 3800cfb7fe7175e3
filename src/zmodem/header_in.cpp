// The ZMODEM header recogniser. Theory of operation: each call reads, one
// byte at a time, no more than the bytes that were waiting when it began,
// and feeds them to a small state machine whose state survives between
// calls, so a header may arrive in any number of pieces. It returns at the
// last byte of a header whose CRC is right, leaving whatever follows (a data
// subpacket, the next header) queued for the caller. Every accepted header,
// hex, binary CRC-16 or binary CRC-32, is handed over as the same 10-byte
// image: ZPAD ZDLE ZBIN type P0..P3 and the CRC-16 of type and P0..P3.
// A damaged header is answered with ZNAK and the bytes after it are still
// examined. While idle it also watches for the peer's cancel (six CAN in a
// row) and, during a send before ZEOF, for an XMODEM receiver's start byte.
#include <cstdlib>
#include <cstring>

#include "api/tavzmd_data.h"
#include "host/port/port.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zmodem_receive.h"
#include "zmodem/zmodem_send.h"

namespace {

// nHdrState values; 6 and 8 are never entered.
enum : int {
  kIdle = 0,        // waiting for ZPAD; the byte is examined at offset 0
  kOnePad = 1,      // one ZPAD seen
  kFormLetter = 2,  // ZPAD ZDLE seen
  kBin16 = 3,       // binary CRC-16: type, P0..P3, first CRC byte (offsets 3..8)
  kBin32 = 4,       // binary CRC-32: type, P0..P3, four CRC bytes (offsets 3..11)
  kHex = 5,         // hex: ZDLE, 'B', 14 digits, CR, LF (offsets 2..19)
  kBin16Last = 7,   // binary CRC-16: second CRC byte (offset 9), then the check
  kHexClose = 9,    // hex: the closing byte (LF or XON), then the check
};

// Twice the longest header (21 bytes); a hex header is held up to offset 20.
constexpr int kHdrBufSize = 42;
// Six CAN in a row while idle are the peer's cancel; five are not (a CAN
// is also ZDLE, so a few can stray in from a broken header).
constexpr int kCancelCount = 6;
// wWork holds this while a ZMODEM send runs and has not yet sent ZEOF.
constexpr win::DWORD kSendBeforeEof = 999;
static_assert(static_cast<int>(ZS_CLOSE) == static_cast<int>(ZR_CLOSE),
              "one close state ends either engine");

int nHdrState = kIdle;
int nHdrLen = 0;
int fHdrEsc = 0;
int nCanCount = 0;
unsigned char* bHdrBuf = nullptr;

// Answers of the per-byte step: go on with the next byte, or end the call
// with *result.
constexpr int kGoOn = 0;
constexpr int kEndCall = 1;

void DropPartial() {
  nHdrState = kIdle;
  nHdrLen = 0;
  fHdrEsc = 0;
}

void DrainReceiveQueue() {
  // Any size will do; the receive queue holds at most 16 KiB, so a few reads.
  unsigned char sink[4096];
  win::DWORD waiting = 0;
  if (tavhpt::QueueSize(&waiting, tavhpt::KND_TAVHPT_RECVQUE) == 0) return;
  while (waiting > 0) {
    const win::DWORD chunk = waiting < sizeof sink ? waiting : sizeof sink;
    if (tavhpt::ReadBytes(sink, chunk) <= 0) return;
    waiting -= chunk;
  }
}

// The header in bHdrBuf[0..9] is complete: deliver it or answer ZNAK.
int Deliver(unsigned char* image, int* result) {
  const std::uint16_t crc = TavZmdCrc16(bHdrBuf + 3, 5);
  const bool good = bHdrBuf[8] == (crc & 0xFF) && bHdrBuf[9] == (crc >> 8);
  DropPartial();
  if (!good) {
    TavZmdSendHeader(ZHEX, ZNAK, nullptr);
    return kGoOn;
  }
  std::memcpy(image, bHdrBuf, 10);
  *result = 10;
  return kEndCall;
}

// A binary CRC-32 header: the common CRC-32 of type and P0..P3, least
// significant byte first. A good one becomes a CRC-16 image like the others.
int DeliverBin32(unsigned char* image, int* result) {
  std::uint32_t reg = 0xFFFFFFFFu;
  for (int i = 3; i <= 7; ++i) reg = TavZmdCrc32Byte(bHdrBuf[i], reg);
  std::uint32_t sent = 0;
  TavZmdBytesToLong(&sent, bHdrBuf + 8);
  if (~reg != sent) {
    DropPartial();
    TavZmdSendHeader(ZHEX, ZNAK, nullptr);
    return kGoOn;
  }
  bHdrBuf[2] = ZBIN;
  const std::uint16_t crc = TavZmdCrc16(bHdrBuf + 3, 5);
  bHdrBuf[8] = static_cast<unsigned char>(crc & 0xFF);
  bHdrBuf[9] = static_cast<unsigned char>(crc >> 8);
  return Deliver(image, result);
}

// Binary bytes: a ZDLE escapes the next byte (XOR 0x40) and does not stay.
// Returns false when the byte was such a ZDLE.
bool TakeEscaped(unsigned char b) {
  if (b == ZDLE && fHdrEsc == 0) {
    fHdrEsc = 1;
    return false;
  }
  if (fHdrEsc != 0) {
    fHdrEsc = 0;
    bHdrBuf[nHdrLen] = static_cast<unsigned char>(b ^ 0x40);
  }
  return true;
}

int OnIdle(unsigned char b, KupDpmMsg* notification, int* result) {
  if (TavZmdData.wWork == kSendBeforeEof) {
    if (b == NAK || b == 'C') {
      // The hand-over closes the window, whose destruction resets this
      // recogniser: nothing here may be touched after it.
      *result = TavZmdStartXmodemFallback(notification, b);
      return kEndCall;
    }
    if (b == 'G') {
      TavZmdData.nStateSwitch = ZS_CLOSE;
      *result = -1;
      return kEndCall;
    }
  }
  if (b == ZPAD) {
    nHdrLen = 1;
    nCanCount = 0;
    nHdrState = kOnePad;
  } else if (b == CAN) {
    if (++nCanCount >= kCancelCount) {
      DrainReceiveQueue();
      TavZmdData.nStateSwitch = ZS_CLOSE;
      nCanCount = 0;
      *result = -1;
      return kEndCall;
    }
  } else {
    nCanCount = 0;
  }
  return kGoOn;
}

bool IsHexDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// After two pads: ZDLE, the form letter, fourteen hex digits, CR, LF. The
// lead-in and every digit are checked as they come, so that stray bytes
// behind a "**" in a data stream (non-digits would read as zeros, a valid
// all-zero ZRQINIT) are never taken for a header.
int OnHex(unsigned char b, KupDpmMsg* notification, int* result) {
  if (nHdrLen == 2) {
    // More pads before the ZDLE are fine; anything else is no header.
    if (b == ZDLE) {
      ++nHdrLen;
    } else if (b != ZPAD) {
      DropPartial();
    }
    return kGoOn;
  }
  if (nHdrLen == 3) {
    if (b == ZBIN || b == ZBIN32) {
      // Two pads, then a binary form letter: the type lands at offset 3.
      bHdrBuf[1] = ZDLE;
      bHdrBuf[2] = b;
      nHdrState = b == ZBIN ? kBin16 : kBin32;
    } else if (b == ZHEX) {
      ++nHdrLen;
    } else {
      DropPartial();
    }
    return kGoOn;
  }
  if (!TakeEscaped(b)) return kGoOn;
  if (nHdrLen <= 17 && !IsHexDigit(bHdrBuf[nHdrLen])) {
    // A damaged digit, or a header cut short: answer ZNAK, and look at the
    // byte again as the possible start of the next header.
    DropPartial();
    TavZmdSendHeader(ZHEX, ZNAK, nullptr);
    bHdrBuf[0] = b;
    return OnIdle(b, notification, result);
  }
  // ZACK and ZFIN end at their LF, the others at the XON after it.
  const bool noXon = bHdrBuf[5] == '3' || bHdrBuf[5] == '8';
  if ((nHdrLen == 18 && noXon) || nHdrLen == 19) nHdrState = kHexClose;
  ++nHdrLen;
  return kGoOn;
}

int OnByte(unsigned char b, unsigned char* image, KupDpmMsg* notification, int* result) {
  switch (nHdrState) {
    case kIdle:
      return OnIdle(b, notification, result);
    case kOnePad:
      if (b == ZPAD || b == ZDLE) {
        nHdrState = b == ZPAD ? kHex : kFormLetter;
        nHdrLen = 2;
      } else {
        DropPartial();
      }
      return kGoOn;
    case kFormLetter:
      if (b == ZBIN || b == ZBIN32) {
        nHdrState = b == ZBIN ? kBin16 : kBin32;
        nHdrLen = 3;
      } else {
        DropPartial();
      }
      return kGoOn;
    case kBin16:
      if (TakeEscaped(b) && nHdrLen++ == 8) nHdrState = kBin16Last;
      return kGoOn;
    case kBin16Last:
      if (!TakeEscaped(b)) return kGoOn;
      return Deliver(image, result);
    case kBin32:
      if (!TakeEscaped(b)) return kGoOn;
      if (nHdrLen < 11) {
        ++nHdrLen;
        return kGoOn;
      }
      return DeliverBin32(image, result);
    case kHex:
      return OnHex(b, notification, result);
    case kHexClose:
      if (b == ZDLE) return kGoOn;
      TavZmdHexToImage(bHdrBuf);
      return Deliver(image, result);
  }
  return kGoOn;
}

}  // namespace

int TavZmdHexToImage(unsigned char* buffer) {
  unsigned char result[10] = {ZPAD, ZDLE, ZBIN};
  unsigned char high = 0;
  for (int offset = 4; offset <= 17; ++offset) {
    const unsigned char c = buffer[offset];
    unsigned char value = 0;
    if (c >= '0' && c <= '9') {
      value = static_cast<unsigned char>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      value = static_cast<unsigned char>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      value = static_cast<unsigned char>(c - 'a' + 10);
    }
    if (offset % 2 == 0) {
      high = value;
    } else {
      result[3 + (offset - 5) / 2] = static_cast<unsigned char>(high << 4 | value);
    }
  }
  std::memcpy(buffer, result, 10);
  return 1;
}

int TavZmdGetHeader(unsigned char* image, KupDpmMsg* notification) {
  if (image == nullptr) {
    std::free(bHdrBuf);
    bHdrBuf = nullptr;
    DropPartial();
    nCanCount = 0;
    return 0;
  }
  if (bHdrBuf == nullptr) {
    bHdrBuf = static_cast<unsigned char*>(std::malloc(kHdrBufSize));
    if (bHdrBuf == nullptr) return -1;
  }
  win::DWORD waiting = 0;
  if (tavhpt::QueueSize(&waiting, tavhpt::KND_TAVHPT_RECVQUE) == 0 || waiting < 1) return -1;
  for (win::DWORD i = 0; i < waiting; ++i) {
    unsigned char b = 0;
    const int lDReadRet = tavhpt::ReadBytes(&b, 1);
    if (lDReadRet < 0) {
      DropPartial();
      return -1;
    }
    if (lDReadRet == 0) return -1;
    bHdrBuf[nHdrLen] = b;
    int result = -1;
    if (OnByte(b, image, notification, &result) != kGoOn) return result;
  }
  return -1;
}
