// ZMODEM framing: byte constants, frame types, headers out and in, data
// subpackets and the ZDLE escape rule.
#pragma once

#include <cstdint>

#include "framework/kupdpm.h"

enum : unsigned char {
  ZPAD = 0x2A,
  ZDLE = 0x18,
  ZBIN = 0x41,
  ZHEX = 0x42,
  ZBIN32 = 0x43,
  ZRUB0 = 0x6C,
  ZRUB1 = 0x6D,
  XON = 0x11,
  ZCRCE = 0x68,
  ZCRCG = 0x69,
  ZCRCQ = 0x6A,
  ZCRCW = 0x6B,
  ZRESEND = 0xFF,  // form: send the last header again
};

enum : unsigned char {
  ZRQINIT = 0,
  ZRINIT = 1,
  ZSINIT = 2,
  ZACK = 3,
  ZFILE = 4,
  ZSKIP = 5,
  ZNAK = 6,
  ZABORT = 7,
  ZFIN = 8,
  ZRPOS = 9,
  ZDATA = 10,
  ZEOF = 11,
  ZCRC = 13,
  ZCOMMAND = 18,
};

// ZF0 of ZRINIT: the receiver can take data while it writes; it can check
// CRC-32 frames; it wants every control byte escaped.
enum : unsigned char { CANOVIO = 0x02, CANFC32 = 0x20, ESCCTL = 0x40 };

// nPacketKind values of the subpacket ends.
enum : int { PKT_ZCRCE = 1, PKT_ZCRCG = 2, PKT_ZCRCQ = 3, PKT_ZCRCW = 4 };

// Largest subpacket data the reader accepts; longer ones are refused as a
// CRC failure. 8192 covers the 8K subpackets of common senders.
constexpr int kMaxSubpacketData = 8192;

int TavZmdSendHeader(unsigned char form, unsigned char type, unsigned char* bytes);
int TavZmdMakeHexHeader(unsigned char* image);
int TavZmdEscape(unsigned char* bytes, int count);
int TavZmdUnescape(unsigned char* bytes, int count);
int TavZmdEscapeCode(int mode, unsigned char* bytes, int count);

// The escape rule without scratch memory, for the hot paths. EscapeInto
// writes at most 2 * count bytes to out (not overlapping in); UnescapeInto
// may work in place (out == in). Both return the count written.
int TavZmdEscapeInto(const unsigned char* in, int count, unsigned char* out);
int TavZmdUnescapeInto(const unsigned char* in, int count, unsigned char* out);
// A subpacket's data as they come: plain bytes and escaped pairs from `in`,
// unescaped into `out` (not overlapping; at most `count` bytes written), up
// to a ZDLE that makes no pair (before an end byte or another ZDLE, or the
// last of the input). Returns the input bytes used (the ZDLE it stopped at
// is not); *written is the output count.
int TavZmdUnescapeRun(const unsigned char* in, int count, unsigned char* out, int* written);

// What the header recogniser found: a header in the image, nothing complete
// yet, or what the engine has to act on (the peer's cancel; an XMODEM
// receiver's start byte during a send before ZEOF).
enum : int {
  HDR_GOT = 10,
  HDR_NONE = -1,
  HDR_PEER_CANCEL = -3,
  HDR_XMODEM_NAK = -4,
  HDR_XMODEM_C = -5,
  HDR_XMODEM_G = -6,
  HDR_DAMAGED = -7,
};
// One of the HDR_ results; image null resets (0), as TavZmdHeaderReset.
int TavZmdGetHeader(unsigned char* image, KupDpmMsg* notification);
// The same, but a damaged header is reported (HDR_DAMAGED), not answered.
int TavZmdGetHeaderOrDamage(unsigned char* image, KupDpmMsg* notification);
void TavZmdHeaderReset();
// The form (ZHEX, ZBIN, ZBIN32) the last delivered header came in, 0 before
// the first: the subpackets of a frame carry the CRC its header did.
unsigned char TavZmdHeaderForm();
// The frame in hand has 32-bit CRC subpackets: its header came as ZBIN32
// and this side takes them (the CRC-32 option).
bool TavZmdFrameHasCrc32();
int TavZmdHexToImage(unsigned char* buffer);

// The subpacket reader's answers besides a data length (0 or more): not
// complete yet, a CRC failure, intact but longer than the room (or than
// the reader's buffer), the peer's cancel (five CAN in a row).
enum : int { SUB_INCOMPLETE = -1, SUB_DAMAGED = -2, SUB_TOO_LONG = -3, SUB_PEER_CANCEL = -4 };
// Data length or a SUB_ answer. The subpackets are checked by CRC-32 when
// the frame's header came as ZBIN32 and the caller's options take CRC-32;
// otherwise by CRC-16.
// destination null resets, as TavZmdDataSubReset. `capacity` is the
// destination's size in bytes.
int TavZmdDataSub(unsigned char* destination, int capacity, KupDpmMsg* notification, int* kind);
void TavZmdDataSubReset();
// Sends a subpacket with the CRC-16, or with the CRC-32 when `crc32`.
int TavZmdSendDataSub(const unsigned char* data, int count, int kind, bool crc32 = false);
