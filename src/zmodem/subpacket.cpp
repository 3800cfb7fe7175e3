// ZMODEM data subpackets: escaped data, ZDLE and an end byte (ZCRCE, ZCRCG,
// ZCRCQ or ZCRCW), then the CRC-16 of the data and the end byte, high byte
// first, or in a ZBIN32 frame their CRC-32, low byte first; each CRC byte
// escaped.
//
// Theory of operation of the reader: a small state machine (data, after a
// ZDLE in the data, the CRC bytes) whose state and partial
// subpacket survive between calls, so a subpacket may arrive over any number
// of notifications. The data are kept unescaped, followed by the end byte
// and the CRC bytes; once the last CRC byte is in, the data and the end byte
// are checked and the data copied out. The reader never takes a byte that
// belongs to what follows the subpacket: in each state it knows the fewest
// bytes that must still come before the end (in the data: ZDLE, end byte
// and the CRC bytes), and it reads at most that many at a time, except
// that the data waiting in the port's queue (which it looks at without
// taking) up to the ZDLE of the end, escaped pairs and all, is unescaped
// straight from the queue and taken in one go. The room check counts the
// bytes as they came on the line, escapes included. The peer's cancel is
// watched for in every state, since it may cut a subpacket anywhere.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/port/port.h"
#include "session/tavzmd_data.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"

namespace {

// nSubState values.
enum : int { kData = 0, kAfterZdle = 1, kCrc = 2 };

// The most line bytes a subpacket may take: the largest we accept with every
// data byte escaped (twice kMaxSubpacketData), plus ZDLE, the end byte and
// four CRC bytes escaped. The buffer is as large, since the bytes are read
// into it before they are unescaped.
constexpr int kSubBufSize = 2 * kMaxSubpacketData + 10;

struct SubpacketReader {
  int nSubState = kData;
  int nSubLen = 0;   // bytes kept in bSubBuf
  int nWireLen = 0;  // bytes this subpacket took from the line
  int fSubEsc = 0;
  int nCans = 0;      // CAN (ZDLE) bytes in a row
  int nCrcBytes = 2;  // 4 in a CRC-32 frame
  int nCrcLeft = 0;   // CRC bytes still to come in kCrc
  unsigned char* bSubBuf = nullptr;
};
SubpacketReader sr;

// The sender builds each subpacket here; one buffer for the library's
// lifetime, so sending never waits on the heap.
unsigned char bSendBuf[kSubBufSize];

void Release() {
  std::free(sr.bSubBuf);
  sr = SubpacketReader{};
}

unsigned char Unescaped(unsigned char x) {
  return x == ZRUB0 ? 0x7F : x == ZRUB1 ? 0xFF : static_cast<unsigned char>(x ^ 0x40);
}

int KindOf(unsigned char end) { return end >= ZCRCE && end <= ZCRCW ? end - ZCRCE + 1 : 0; }

// The fewest bytes that must still arrive before the subpacket can end:
// ZDLE, end byte and the CRC bytes in the data, and so on.
win::DWORD StillNeeded() {
  const int left = sr.nSubState == kData        ? 2 + sr.nCrcBytes
                   : sr.nSubState == kAfterZdle ? 1 + sr.nCrcBytes
                                                : sr.nCrcLeft;
  return static_cast<win::DWORD>(left);
}

// A ZDLE in the data goes as ZDLE 'X', so valid data never holds two CAN in
// a row; five are the peer's cancel, as the published protocol has it.
constexpr int kCancelCans = 5;

// What Step found: go on, the subpacket is complete, the peer cancelled.
enum : int { kMore = 0, kComplete = 1, kCancelled = 2 };

int Step(unsigned char b, int* kind) {
  if (b != ZDLE) {  // ZDLE is CAN
    sr.nCans = 0;
  } else if (++sr.nCans >= kCancelCans) {
    return kCancelled;
  }
  switch (sr.nSubState) {
    case kData:
      if (b == ZDLE) {
        sr.nSubState = kAfterZdle;
      } else {
        sr.bSubBuf[sr.nSubLen++] = b;
      }
      return kMore;
    case kAfterZdle: {
      if (b == ZDLE) return kMore;  // no escape: a cancel, or damage
      const int k = KindOf(b);
      sr.bSubBuf[sr.nSubLen++] = k != 0 ? b : Unescaped(b);
      if (k != 0 && kind != nullptr) *kind = k;
      sr.nSubState = k != 0 ? kCrc : kData;
      sr.nCrcLeft = sr.nCrcBytes;
      return kMore;
    }
    default:
      if (b == ZDLE) {
        sr.fSubEsc = 1;
        return kMore;
      }
      if (sr.fSubEsc != 0) {
        sr.fSubEsc = 0;
        b = Unescaped(b);
      }
      sr.bSubBuf[sr.nSubLen++] = b;
      return --sr.nCrcLeft > 0 ? kMore : kComplete;
  }
}

// Keeps, unescaped, the data of this subpacket among the `seen` bytes
// waiting in the port's queue: plain bytes and escaped pairs (ZDLE and a
// byte that is no end byte) up to the ZDLE of the end, or up to a ZDLE
// whose partner has not arrived. None of them lies past the subpacket.
// Returns how many queue bytes that used, or -1 when they would pass
// `room` (then what was kept is void).
int KeepDataRun(const unsigned char* ahead, win::DWORD seen, win::DWORD room) {
  const win::DWORD count = std::min(seen, room);
  int kept = 0;
  const int used =
      TavZmdUnescapeRun(ahead, static_cast<int>(count), sr.bSubBuf + sr.nSubLen, &kept);
  // The run went on to the room's end with more behind it: too long.
  if (seen > room && static_cast<win::DWORD>(used) == room) return -1;
  sr.nSubLen += kept;
  return used;
}

bool Crc16Intact(int length) {
  const std::uint16_t crc = TavZmdCrc16(sr.bSubBuf, length + 1);
  return (crc & 0xFF) == sr.bSubBuf[length + 1] && (crc >> 8) == sr.bSubBuf[length + 2];
}

bool Crc32Intact(int length) {
  const std::uint32_t crc = ~TavZmdCrc32Buffer(sr.bSubBuf, length + 1, 0xFFFFFFFFu);
  std::uint32_t sent = 0;
  TavZmdBytesToLong(&sent, sr.bSubBuf + length + 1);
  return crc == sent;
}

// sr.bSubBuf holds the data, the end byte and the CRC bytes.
int Complete(unsigned char* destination, int capacity) {
  const int length = sr.nSubLen - 1 - sr.nCrcBytes;
  const bool intact = sr.nCrcBytes == 4 ? Crc32Intact(length) : Crc16Intact(length);
  // Intact but longer than the caller's room or than we ever accept: the
  // sender meant it so, and asking again brings the same.
  const bool fits = length <= capacity && length <= kMaxSubpacketData;
  if (intact && fits) std::memcpy(destination, sr.bSubBuf, static_cast<std::size_t>(length));
  Release();
  return !intact ? SUB_DAMAGED : fits ? length : SUB_TOO_LONG;
}

}  // namespace

int TavZmdDataSub(unsigned char* destination, int capacity, KupDpmMsg* notification, int* kind) {
  if (destination == nullptr) {
    Release();
    return 0;
  }
  if (sr.bSubBuf == nullptr) {
    sr.bSubBuf = static_cast<unsigned char*>(std::malloc(kSubBufSize));
    if (sr.bSubBuf == nullptr) return SUB_INCOMPLETE;
    // A fresh subpacket: it carries the CRC its frame's header did.
    const bool crc32 = TavZmdFrameHasCrc32();
    sr.nCrcBytes = crc32 ? 4 : 2;
  }
  win::DWORD queued = 0;
  if (tavhpt::QueueSize(&queued, tavhpt::KND_TAVHPT_RECVQUE) == 0) return SUB_INCOMPLETE;
  win::DWORD budget = win::LOWORD(static_cast<std::uintptr_t>(notification->lParam));
  if (budget > queued) budget = queued;
  while (budget > 0) {
    if (sr.nSubState == kData) {
      const unsigned char* ahead = nullptr;
      const win::DWORD seen = std::min(tavhpt::PeekBytes(&ahead), budget);
      const int used = KeepDataRun(ahead, seen, static_cast<win::DWORD>(kSubBufSize - sr.nWireLen));
      if (used < 0) {
        Release();
        return SUB_TOO_LONG;
      }
      if (used > 0) {
        // The run ends in a plain byte or an escaped one, never a CAN.
        sr.nCans = 0;
        tavhpt::SkipBytes(static_cast<win::DWORD>(used));
        sr.nWireLen += used;
        budget -= static_cast<win::DWORD>(used);
        continue;
      }
    }
    const win::DWORD want = std::min(StillNeeded(), budget);
    if (sr.nWireLen + static_cast<int>(want) > kSubBufSize) {
      Release();
      return SUB_TOO_LONG;
    }
    // Read straight behind what is kept; Step stores each byte at or before
    // the place it was read from, so the bytes can be taken in place.
    unsigned char* got = sr.bSubBuf + sr.nSubLen;
    const int lDReadRet = tavhpt::ReadBytes(got, want);
    if (lDReadRet < 0) {
      Release();
      return SUB_INCOMPLETE;
    }
    if (lDReadRet == 0) return SUB_INCOMPLETE;
    budget -= static_cast<win::DWORD>(lDReadRet);
    sr.nWireLen += lDReadRet;
    for (int i = 0; i < lDReadRet; ++i) {
      const int step = Step(got[i], kind);
      if (step == kComplete) return Complete(destination, capacity);
      if (step == kCancelled) {
        Release();
        return SUB_PEER_CANCEL;
      }
    }
  }
  return SUB_INCOMPLETE;
}

void TavZmdDataSubReset() { Release(); }

int TavZmdSendDataSub(const unsigned char* data, int count, int kind, bool crc32) {
  if (count < 0 || count > kMaxSubpacketData || kind < PKT_ZCRCE || kind > PKT_ZCRCW) return -1;
  const auto end = static_cast<unsigned char>(ZCRCE + kind - 1);
  if (crc32) {
    const std::uint32_t reg = ~TavZmdCrc32Buffer(&end, 1, TavZmdCrc32Buffer(data, count, ~0u));
    unsigned char crc[4];
    TavZmdLongToBytes(reg, crc);
    int n = TavZmdEscapeInto(data, count, bSendBuf);
    bSendBuf[n++] = ZDLE;
    bSendBuf[n++] = end;
    n += TavZmdEscapeInto(crc, 4, bSendBuf + n);
    return tavhpt::SendBytes(bSendBuf, static_cast<win::DWORD>(n)) != 0 ? n : -1;
  }
  // TavZmdCrc16 hands the register back with its bytes exchanged.
  const std::uint16_t swapped = TavZmdCrc16(data, count);
  const std::uint32_t reg =
      TavZmdCrc16Byte(end, static_cast<std::uint32_t>((swapped & 0xFF) << 8 | swapped >> 8));
  int n = TavZmdEscapeInto(data, count, bSendBuf);
  bSendBuf[n++] = ZDLE;
  bSendBuf[n++] = end;
  const unsigned char crc[2] = {static_cast<unsigned char>(reg >> 8),
                                static_cast<unsigned char>(reg & 0xFF)};
  n += TavZmdEscapeInto(crc, 2, bSendBuf + n);
  return tavhpt::SendBytes(bSendBuf, static_cast<win::DWORD>(n)) != 0 ? n : -1;
}

bool TavZmdFrameHasCrc32() {
  return TavZmdHeaderForm() == ZBIN32 && (TavZmdOptions() & TAVZMD_OPT_CRC32) != 0;
}
