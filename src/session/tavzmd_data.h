// The session record and the protocol modes: the one record every engine
// works on. A transfer runs exactly while hWnd is not 0.
#pragma once

#include "platform/win.h"
#include "tavzmd/tavzmd.h"

enum : int {
  PRT_ZMODEM_R = 1,
  PRT_ZMODEM_S = 2,
  PRT_XMODEM_SUM_R = 12,
  PRT_XMODEM_SUM_S = 13,
  PRT_XMODEM_CRC_R = 15,
  PRT_XMODEM_CRC_S = 16,
  PRT_XMODEM_1K_R = 18,
  PRT_XMODEM_1K_S = 19,
  PRT_YMODEM = 20,
  PRT_YMODEM_G = 23,
  PRT_DUMMY = 9999,
};

// Byte codes of XMODEM and the control bytes both protocols share.
enum : unsigned char {
  SOH = 0x01,
  STX = 0x02,
  EOT = 0x04,
  ACK = 0x06,
  BS = 0x08,
  NAK = 0x15,
  CAN = 0x18
};

constexpr int kPathSize = 256;
// Room for a file's path: a directory of up to kPathSize - 1 bytes and a
// name of up to 255 (the longest that common file systems hold).
constexpr int kFilePathSize = 2 * kPathSize;

// nZOption: what the ZMODEM receiver does with an existing file, the
// public enum TavZmdOnExists.
enum : int {
  ZOPT_ASK = TAVZMD_ON_EXISTS_ASK,
  ZOPT_OVERWRITE = TAVZMD_ON_EXISTS_OVERWRITE,
  ZOPT_CONTINUE = TAVZMD_ON_EXISTS_RESUME,
  ZOPT_BACKUP = TAVZMD_ON_EXISTS_BACKUP,
  ZOPT_SKIP = TAVZMD_ON_EXISTS_SKIP,
};

// The message the progress display posts to the transfer window on cancel.
constexpr win::UINT kCancelMsg = 0x401;

struct TAVZMD_DATA {
  win::HWND hWnd;
  win::HWND hOriginalWnd;
  win::HANDLE hProgress;
  char szStatus[kPathSize];
  char szFilePath[kFilePathSize];
  char szProtocol[kPathSize];
  win::DWORD lFileSize;  // up to 4 GiB - 1: the protocols' positions are unsigned
  win::DWORD lDoneSize;
  win::DWORD nCancelMsg;
  int nPrtMode;
  int nXOption;
  int nZOption;
  win::HFILE hFile;
  char szDir[kPathSize];
  char szWorkPath[kFilePathSize];
  int nStateSwitch;
  win::BYTE cSavedPortFlag;
  win::DWORD wWork;
};

extern TAVZMD_DATA TavZmdData;

// The caller's TavZmdSetOptions flags (TAVZMD_OPT_); they outlive the
// session record.
unsigned TavZmdOptions();

// The caller's grace for an auto-started receive's first answer (ms, 0:
// none), and whether the last transfer ended unanswered within it.
unsigned TavZmdAnswerGraceMs();
void TavZmdRecordUnanswered();
// The outcome record behind TavZmdGetResult; it outlives the session record.
// A transfer's record starts when its window is created; the first end
// reason recorded wins, and the window's destruction fills in ABORTED when
// no path recorded one.
TavZmdResult& TavZmdCurrentResult();
void TavZmdResultBegin(int mode);
void TavZmdRecordEnd(int outcome);
// Closes the running transfer's record (ABORTED when no reason was
// recorded, the shown file name when the engine named none) and makes it
// the one TavZmdGetResult returns.
void TavZmdResultFinish(const char* shownFile);
// An offered file that is not here intact (refused, or ended short), for
// TavZmdGetUntaken; counts it refused unless it was `incomplete`.
void TavZmdNoteUntaken(const char* name, int reason);
