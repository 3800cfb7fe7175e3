// The ZMODEM receiver: state machine, incoming file, data.
#pragma once

#include <cstdint>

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
};

int TavZmdZR_OnNotify(KupDpmMsg* msg);
// Drop the receiver's buffers and per-transfer state (window destruction).
void TavZmdZR_Reset();

// The state handlers; each gets the notification and the last header's
// first 8 image bytes (type at offset 3, P0..P3 at 4..7).
void TavZmdZR_Header(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_ZSinit(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_ZFile(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_ZData(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_ZEof(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_ZFin(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_Close(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_ZAbort(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_ZSkip(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_ZRqinit(KupDpmMsg* msg, unsigned char* bRxHeader);
// Decides what happens to an existing destination file (nZOption or the
// user's answer); leaves the file open in hFile or sets nStateSwitch to 8.
void TavZmdZR_FileSelect();

// Longest received file name kept (a name component on common file systems).
constexpr int kMaxNameLength = 255;
// Reduces the file name at the start of a file-information subpacket of
// `length` bytes to its last path component, into `out` (kMaxNameLength + 1
// bytes). 0 when the name is refused: no NUL within the subpacket, or a
// component that is empty, ".", "..", too long or holds a control character.
int TavZmdZR_ReduceName(const unsigned char* info, int length, char* out);
// The backup name of `path`: its file name cut at the first '.' that follows
// another character, then ".BAK". 0 when it does not fit `size` bytes.
int TavZmdZR_BackupName(const char* path, char* out, int size);
// Reads and drops everything waiting in the receive queue, in chunks.
void TavZmdZR_DropInput();
// Sends a hex header carrying a file position.
void TavZmdZR_SendPosition(unsigned char type, std::uint32_t position);

// The receiver's module-wide variables (their own namespace: the sender has
// variables of the same names).
namespace zr {
extern int fUserCheck;                       // 1 while a dialog of the incoming file is open
extern std::uint32_t lOffset;                // file position of the next data byte
extern int fTakeOffset;                      // 1: the next ZDATA position becomes lOffset
extern int nPacketKind;                      // end kind of the subpacket just read, 0 after it
extern int fFrameChecked;                    // 0 until the ZDATA header's position was checked
extern int fWritten;                         // 1 once data went into the open file
extern char szOpenName[kMaxNameLength + 1];  // reduced name of the open file
}  // namespace zr
