// An offered file on its way in, for every receiving engine: the offer's
// name and fields, the choice for an existing file, the destination opened
// (or a new file beside it), and the finish that puts it in place.
#pragma once

#include <cstdint>

#include "platform/win.h"
#include "session/tavzmd_data.h"

// Longest received file name kept (a name component on common file systems).
constexpr int kMaxNameLength = 255;
// Reduces the file name at the start of a file-information block of
// `length` bytes to its last path component, into `out` (kMaxNameLength + 1
// bytes). 0 when the name is refused: no NUL within the block, or a
// component that is empty, ".", "..", too long or holds a control character.
int TavZmdReduceName(const unsigned char* info, int length, char* out);
// The backup name of `path`: its file name cut at the first '.' that follows
// another character, then ".BAK", or ".N.BAK" for a `number` N above 0.
// 0 when it does not fit `size` bytes.
int TavZmdBackupName(const char* path, char* out, int size, int number = 0);

// How the destination of an offer was settled.
enum IncomingVerdict : int {
  kIncomingOpen = 0,  // the destination is open in TavZmdData.hFile
  kIncomingSkipped,   // not taken, by choice (or already complete)
  kIncomingRefused,   // not taken, because it cannot be taken safely (or created)
  kIncomingGone,      // the transfer ended while a question was open
};

struct IncomingFile {
  int waitingState = 0;            // nStateSwitch while the answer is awaited
  bool canResume = false;          // the protocol can start at the local file's end
  int fUserCheck = 0;              // 1 while a question about the file is open
  std::int64_t llOfferedTime = 0;  // the offer's modification time, 0 for none
  bool fSizeGiven = false;         // the offer named its size
  unsigned nFilesLeft = 0;         // files still to come, this one included (0: not said)
  std::int64_t llBytesLeft = 0;    // their bytes, this one's included (0: not said)
  char szPartPath[kPathSize]{};    // where an overwrite grows, until it is finished
};

// The reduced `name`, the size and the modification time of a
// file-information block (name, NUL, then decimal size, octal time, octal
// mode, serial number, decimal files and bytes left, NUL-ended at
// `length`; any of the fields may be missing from the end) into the
// record's szFilePath, szWorkPath and lFileSize; TAVZMD_REASON_NONE when
// the file can be taken, else why not.
int TavZmdTakeOffer(IncomingFile* in, const char* name, const unsigned char* info, int length);
// Settles the destination szWorkPath for the offer (lFileSize bytes): the
// caller's standing nZOption or the user's answer when it exists, a dialog
// when it cannot be created. Dialogs run nested loops, so `hWnd` must
// still be the transfer and nStateSwitch `waitingState` after each.
int TavZmdOpenIncoming(IncomingFile* in, win::HWND hWnd);
// The file is complete: its time set where offered, closed, and an
// overwrite's new file put in place of the old one. 0, or the system's
// reason (errno) when it could not be stored.
int TavZmdFinishIncoming(IncomingFile* in);
// The offered file's place in the batch on the progress display: the
// files and bytes before it from the outcome record, the totals from what
// the offer said is left.
void TavZmdShowIncomingPlace(const IncomingFile* in);
// Removes an overwrite's unfinished new file, if one is open.
void TavZmdDropIncomingPart(IncomingFile* in);
