// The ZMODEM receiver: what the transfer window drives (its notifications,
// time-outs and ends decided elsewhere) and the name rules tests reach.
#pragma once

#include "framework/kupdpm.h"

enum : int {
  ZR_HEADER = 0,
  ZR_ZSINIT = 1,
  ZR_ZFILE = 2,
  ZR_ZDATA = 3,
  ZR_ZEOF = 4,
  ZR_ZFIN = 5,
  ZR_CLOSE = 6,
  ZR_ZABORT = 7,
  ZR_ZSKIP = 8,
  ZR_ZRQINIT = 9,
  ZR_STATE_COUNT = 10,
};

int TavZmdZR_OnNotify(KupDpmMsg* msg);
// The window hands the receiver's time-outs (the ZRINIT and ZDATA timers) here.
void TavZmdZR_OnTimeOut(win::UINT nId);
// Ends the receive for a reason decided outside the engine (the user's
// cancel, carrier loss): records it, tells the peer where the protocol
// says so, and closes.
void TavZmdZR_End(int outcome);
// ZF0 of every ZRINIT: CANFDX | CANOVIO | CANBRK, and what the caller's
// options add (CANFC32 for CRC-32, ESCCTL for escape-all).
unsigned char TavZmdZR_Capabilities();
// Drops the receiver's buffers and per-transfer state (window destruction).
void TavZmdZR_Reset();

// Longest received file name kept (a name component on common file systems).
constexpr int kMaxNameLength = 255;
// Reduces the file name at the start of a file-information subpacket of
// `length` bytes to its last path component, into `out` (kMaxNameLength + 1
// bytes). 0 when the name is refused: no NUL within the subpacket, or a
// component that is empty, ".", "..", too long or holds a control character.
int TavZmdZR_ReduceName(const unsigned char* info, int length, char* out);
// The backup name of `path`: its file name cut at the first '.' that follows
// another character, then ".BAK", or ".N.BAK" for a `number` N above 0.
// 0 when it does not fit `size` bytes.
int TavZmdZR_BackupName(const char* path, char* out, int size, int number = 0);
