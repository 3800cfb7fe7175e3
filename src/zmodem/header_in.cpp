// The ZMODEM header recogniser. Theory of operation: each call reads, one
// byte at a time, no more than the bytes that were waiting when it began,
// and feeds them to a small state machine whose state survives between
// calls, so a header may arrive in any number of pieces. It returns at the
// last byte of a header whose CRC is right (for a hex header, of its line
// end, or of as much of it as came when no subpacket follows), leaving whatever follows (a data
// subpacket, the next header) queued for the caller. Every accepted header,
// hex, binary CRC-16 or binary CRC-32, is handed over as the same 10-byte
// image: ZPAD ZDLE ZBIN type P0..P3 and the CRC-16 of type and P0..P3.
// A damaged header is answered with ZNAK and the bytes after it are still
// examined; a caller that answers damage itself (the receiver, whose answer
// depends on the phase) is told HDR_DAMAGED instead. While idle it also watches for the peer's
// cancel (six CAN in a row) and, during a send before ZEOF, for an XMODEM receiver's start byte; it
// only reports them (HDR_PEER_CANCEL, HDR_XMODEM_*): the engine that called acts on them once the
// call has returned.
#include <cstdlib>
#include <cstring>

#include "host/port/port.h"
#include "session/services.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"

namespace {

// nHdrState values; 6 and 8 are never entered.
enum : int {
  kIdle = 0,        // waiting for ZPAD; the byte is examined at offset 0
  kOnePad = 1,      // one ZPAD seen
  kFormLetter = 2,  // ZPAD ZDLE seen
  kBin16 = 3,       // binary CRC-16: type, P0..P3, first CRC byte (offsets 3..8)
  kBin32 = 4,       // binary CRC-32: type, P0..P3, four CRC bytes (offsets 3..11)
  kHex = 5,         // hex: ZDLE, 'B', 14 digits (offsets 2..17)
  kBin16Last = 7,   // binary CRC-16: second CRC byte (offset 9), then the check
  kHexClose = 9,    // hex: the line end after the digits (CR, LF, XON), then the check
};

// Twice the longest header (21 bytes); a hex header is held up to offset 20.
constexpr int kHdrBufSize = 42;
// Six CAN in a row while idle are the peer's cancel; five are not (a CAN
// is also ZDLE, so a few can stray in from a broken header).
constexpr int kCancelCount = 6;
// wWork holds this while a ZMODEM send runs and has not yet sent ZEOF.
constexpr win::DWORD kSendBeforeEof = 999;

struct HeaderReader {
  int nHdrState = kIdle;
  int nHdrLen = 0;
  int fHdrEsc = 0;
  int nCanCount = 0;
  unsigned char* bHdrBuf = nullptr;
  unsigned char lastForm = 0;  // the form of the last header delivered
};
HeaderReader rd;
// True during a call of TavZmdGetHeaderOrDamage.
bool reportDamage = false;

// Answers of the per-byte step: go on with the next byte, or end the call
// with *result.
constexpr int kGoOn = 0;
constexpr int kEndCall = 1;

void DropPartial() {
  rd.nHdrState = kIdle;
  rd.nHdrLen = 0;
  rd.fHdrEsc = 0;
}

// A damaged header: answered with ZNAK, or reported.
int OnDamage(int* result) {
  if (reportDamage) {
    *result = HDR_DAMAGED;
    return kEndCall;
  }
  TavZmdSendHeader(ZHEX, ZNAK, nullptr);
  return kGoOn;
}

// The header in rd.bHdrBuf[0..9], which came in `form`, is complete:
// deliver it or answer ZNAK.
int Deliver(unsigned char* image, int* result, unsigned char form) {
  const std::uint16_t crc = TavZmdCrc16(rd.bHdrBuf + 3, 5);
  const bool good = rd.bHdrBuf[8] == (crc & 0xFF) && rd.bHdrBuf[9] == (crc >> 8);
  DropPartial();
  if (!good) return OnDamage(result);
  rd.lastForm = form;
  std::memcpy(image, rd.bHdrBuf, 10);
  *result = 10;
  return kEndCall;
}

// A binary CRC-32 header: the common CRC-32 of type and P0..P3, least
// significant byte first. A good one becomes a CRC-16 image like the others.
int DeliverBin32(unsigned char* image, int* result) {
  std::uint32_t reg = 0xFFFFFFFFu;
  for (int i = 3; i <= 7; ++i) reg = TavZmdCrc32Byte(rd.bHdrBuf[i], reg);
  std::uint32_t sent = 0;
  TavZmdBytesToLong(&sent, rd.bHdrBuf + 8);
  if (~reg != sent) {
    DropPartial();
    return OnDamage(result);
  }
  rd.bHdrBuf[2] = ZBIN;
  const std::uint16_t crc = TavZmdCrc16(rd.bHdrBuf + 3, 5);
  rd.bHdrBuf[8] = static_cast<unsigned char>(crc & 0xFF);
  rd.bHdrBuf[9] = static_cast<unsigned char>(crc >> 8);
  return Deliver(image, result, ZBIN32);
}

// Binary bytes: a ZDLE escapes the next byte (XOR 0x40) and does not stay.
// Returns false when the byte was such a ZDLE.
bool TakeEscaped(unsigned char b) {
  if (b == ZDLE && rd.fHdrEsc == 0) {
    rd.fHdrEsc = 1;
    return false;
  }
  if (rd.fHdrEsc != 0) {
    rd.fHdrEsc = 0;
    rd.bHdrBuf[rd.nHdrLen] = static_cast<unsigned char>(b ^ 0x40);
  }
  return true;
}

int OnIdle(unsigned char b, int* result) {
  if (TavZmdData.wWork == kSendBeforeEof) {
    if (b == NAK || b == 'C' || b == 'G') {
      *result = b == NAK ? HDR_XMODEM_NAK : b == 'C' ? HDR_XMODEM_C : HDR_XMODEM_G;
      return kEndCall;
    }
  }
  if (b == ZPAD) {
    rd.nHdrLen = 1;
    rd.nCanCount = 0;
    rd.nHdrState = kOnePad;
  } else if (b == CAN) {
    if (++rd.nCanCount >= kCancelCount) {
      TavZmdDropInput();
      rd.nCanCount = 0;
      *result = HDR_PEER_CANCEL;
      return kEndCall;
    }
  } else {
    rd.nCanCount = 0;
  }
  return kGoOn;
}

bool IsHexDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// After two pads: ZDLE, the form letter, fourteen hex digits. The lead-in
// and every digit are checked as they come, so that stray bytes behind a
// "**" in a data stream (non-digits would read as zeros, a valid all-zero
// ZRQINIT) are never taken for a header.
int OnHex(unsigned char b, int* result) {
  if (rd.nHdrLen == 2) {
    // More pads before the ZDLE are fine; anything else is no header.
    if (b == ZDLE) {
      ++rd.nHdrLen;
    } else if (b != ZPAD) {
      DropPartial();
    }
    return kGoOn;
  }
  if (rd.nHdrLen == 3) {
    if (b == ZBIN || b == ZBIN32) {
      // Two pads, then a binary form letter: the type lands at offset 3.
      rd.bHdrBuf[1] = ZDLE;
      rd.bHdrBuf[2] = b;
      rd.nHdrState = b == ZBIN ? kBin16 : kBin32;
    } else if (b == ZHEX) {
      ++rd.nHdrLen;
    } else {
      DropPartial();
    }
    return kGoOn;
  }
  if (!TakeEscaped(b)) return kGoOn;
  if (rd.nHdrLen <= 17 && !IsHexDigit(rd.bHdrBuf[rd.nHdrLen])) {
    // A damaged digit, or a header cut short: answer ZNAK, and look at the
    // byte again as the possible start of the next header.
    DropPartial();
    rd.bHdrBuf[0] = b;
    if (OnIdle(b, result) == kEndCall) return kEndCall;
    return OnDamage(result);
  }
  if (rd.nHdrLen == 17) rd.nHdrState = kHexClose;
  ++rd.nHdrLen;
  return kGoOn;
}

// The line end of a hex header: CR, LF and, but for ZACK and ZFIN, XON,
// each with or without bit 7, and possibly ZDLE-escaped.
bool IsLineEnd(unsigned char b) {
  const unsigned char low = b & 0x7F;
  return b == ZDLE || low == '\r' || low == '\n' || low == XON;
}

// The frame types whose header a data subpacket follows.
bool CarriesSubpacket() {
  const auto digit = [](unsigned char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  const int type = digit(rd.bHdrBuf[4]) << 4 | digit(rd.bHdrBuf[5]);
  return type == ZSINIT || type == ZFILE || type == ZDATA || type == ZCOMMAND;
}

// The line end is taken as far as it comes. A link that is not 8-bit clean
// (flow control that eats XON, a terminal server that drops control bytes)
// may lose any of it, so the header is delivered at its last line-end byte
// or at a byte that is not one. With nothing more waiting, a header that no
// subpacket follows is delivered (complete with its digits; the peer may be
// waiting for its answer, and a late line end is skipped as noise), while
// one that a subpacket follows waits: its line end must not be taken for
// the subpacket's first bytes, and the subpacket is sure to come.
bool HexMayEndNow() {
  const unsigned char* next = nullptr;
  if (tavhpt::PeekBytes(&next) <= 0) return !CarriesSubpacket();
  return rd.fHdrEsc == 0 && !IsLineEnd(next[0]);
}

int DeliverHex(unsigned char* image, int* result) {
  TavZmdHexToImage(rd.bHdrBuf);
  return Deliver(image, result, ZHEX);
}

int OnLineEnd(unsigned char b, unsigned char* image, int* result) {
  if (rd.fHdrEsc == 0 && b == ZDLE) {
    rd.fHdrEsc = 1;
    return kGoOn;
  }
  const bool escaped = rd.fHdrEsc != 0;
  rd.fHdrEsc = 0;
  const bool noXon = rd.bHdrBuf[5] == '3' || rd.bHdrBuf[5] == '8';
  const unsigned char low = b & 0x7F;
  if (!escaped && !(low == XON || (noXon && low == '\n'))) return kGoOn;
  return DeliverHex(image, result);
}

int OnByte(unsigned char b, unsigned char* image, int* result) {
  switch (rd.nHdrState) {
    case kIdle:
      return OnIdle(b, result);
    case kOnePad:
      if (b == ZPAD || b == ZDLE) {
        rd.nHdrState = b == ZPAD ? kHex : kFormLetter;
        rd.nHdrLen = 2;
      } else {
        DropPartial();
      }
      return kGoOn;
    case kFormLetter:
      if (b == ZBIN || b == ZBIN32) {
        rd.nHdrState = b == ZBIN ? kBin16 : kBin32;
        rd.nHdrLen = 3;
      } else {
        DropPartial();
      }
      return kGoOn;
    case kBin16:
      if (TakeEscaped(b) && rd.nHdrLen++ == 8) rd.nHdrState = kBin16Last;
      return kGoOn;
    case kBin16Last:
      if (!TakeEscaped(b)) return kGoOn;
      return Deliver(image, result, ZBIN);
    case kBin32:
      if (!TakeEscaped(b)) return kGoOn;
      if (rd.nHdrLen < 11) {
        ++rd.nHdrLen;
        return kGoOn;
      }
      return DeliverBin32(image, result);
    case kHex:
      return OnHex(b, result);
    case kHexClose:
      return OnLineEnd(b, image, result);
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

void TavZmdHeaderReset() {
  std::free(rd.bHdrBuf);
  rd = HeaderReader{};
}

unsigned char TavZmdHeaderForm() { return rd.lastForm; }

int TavZmdGetHeaderOrDamage(unsigned char* image, KupDpmMsg* notification) {
  reportDamage = true;
  const int found = TavZmdGetHeader(image, notification);
  reportDamage = false;
  return found;
}

int TavZmdGetHeader(unsigned char* image, KupDpmMsg*) {
  if (image == nullptr) {
    TavZmdHeaderReset();
    return 0;
  }
  if (rd.bHdrBuf == nullptr) {
    rd.bHdrBuf = static_cast<unsigned char*>(std::malloc(kHdrBufSize));
    if (rd.bHdrBuf == nullptr) return -1;
  }
  win::DWORD waiting = 0;
  if (tavhpt::QueueSize(&waiting, tavhpt::KND_TAVHPT_RECVQUE) == 0 || waiting < 1) return -1;
  int result = -1;
  for (win::DWORD i = 0; i < waiting;) {
    if (rd.nHdrState == kHexClose && HexMayEndNow()) {
      if (DeliverHex(image, &result) != kGoOn) return result;
      continue;
    }
    ++i;
    unsigned char b = 0;
    const int lDReadRet = tavhpt::ReadBytes(&b, 1);
    if (lDReadRet < 0) {
      DropPartial();
      return -1;
    }
    if (lDReadRet == 0) return -1;
    rd.bHdrBuf[rd.nHdrLen] = b;
    if (OnByte(b, image, &result) != kGoOn) return result;
  }
  if (rd.nHdrState == kHexClose && HexMayEndNow()) DeliverHex(image, &result);
  return result;
}
