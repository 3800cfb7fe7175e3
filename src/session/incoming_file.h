// An offered file on its way in, for every receiving engine: the offer's
// name and fields, the choice for an existing file, the destination opened
// (or a new file beside it), and the finish that puts it in place.
#pragma once

#include <cstddef>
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
// The backup name of `path`: for `number` 0 its file name cut at the first
// '.' that follows another character, then ".BAK"; for a `number` N above 0
// the whole name, then ".N.BAK", so that files sharing a stem keep backups
// that tell them apart. 0 when it does not fit `size` bytes.
int TavZmdBackupName(const char* path, char* out, int size, int number = 0);
// How many of the `length` bytes of a file name to keep before a `suffix`
// bytes long, so that the derived name stays within kMaxNameLength; a cut
// never splits a UTF-8 character.
std::size_t TavZmdDerivedNameKeep(const char* name, std::size_t length, std::size_t suffix);

// How the destination of an offer was settled.
enum IncomingVerdict : int {
  kIncomingOpen = 0,  // the destination is open in TavZmdData.hFile
  kIncomingSkipped,   // not taken, by choice (or already complete)
  kIncomingRefused,   // not taken, because it cannot be taken safely (or created)
  kIncomingGone,      // the transfer ended while a question was open
};

struct IncomingFile {
  int waitingState = 0;              // nStateSwitch while the answer is awaited
  bool canResume = false;            // the protocol can start at the local file's end
  int fUserCheck = 0;                // 1 while a question about the file is open
  bool fTimeGiven = false;           // the offer carried a modification time,
  std::int64_t llOfferedTime = 0;    // this one (seconds since 1970, negative before)
  bool fSizeGiven = false;           // the offer named its size
  unsigned nFilesLeft = 0;           // files still to come, this one included (0: not said)
  std::int64_t llBytesLeft = 0;      // their bytes, this one's included (0: not said)
  bool fMoreAfter = false;           // the offer said more files or bytes follow this one
  char szPartPath[kFilePathSize]{};  // where the file grows until it is complete
  bool fBackup = false;              // the finish first moves the old file to its backup name
  std::int64_t llVerify = 0;  // local bytes to check with the sender before going on (0: none)
  bool fVerifyFinal = false;  // they stand under the final name, not the partial one
};

// The partial file of `path`: `path`.part, or for a `number` N above 0
// `path`.N.part. 0 when it does not fit `size` bytes.
int TavZmdPartName(const char* path, char* out, int size, int number = 0);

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
// still be the transfer and nStateSwitch `waitingState` after each. The
// file opened into hFile is the partial one (szPartPath); when llVerify is
// not 0 it holds local bytes that the engine must have checked
// (TavZmdCheckedIncoming) before anything is written.
int TavZmdOpenIncoming(IncomingFile* in, win::HWND hWnd);
// Opens a new partial file for szWorkPath into hFile: `path`.part where
// that name is free, else the first free numbered one. False when none
// could be created.
bool TavZmdOpenFreshPart(IncomingFile* in);
// True when something other than a plain file (a device, a pipe) stands
// under `path`.
bool TavZmdNotPlainFile(const char* path);
// The sender's answer about the local bytes: `same` when they are the start
// of its file. Then they are continued (from the final name they first move
// to the partial one), or, as long as the offer and under the final name,
// the file is already here (skipped); otherwise the file is received whole
// into a new partial file. A verdict as TavZmdOpenIncoming's.
int TavZmdCheckedIncoming(IncomingFile* in, bool same);
// The file is complete: its time set where offered, closed, the old file
// moved to its backup name where asked, and the partial file put under the
// final name. 0, or the system's reason (errno) when it could not be
// stored; the partial file then stays, and so does the old one.
int TavZmdFinishIncoming(IncomingFile* in);
// The offered file's place in the batch on the progress display: the
// files and bytes before it from the outcome record, the totals from what
// the offer said is left.
void TavZmdShowIncomingPlace(const IncomingFile* in);
// The file ends unfinished: the partial file stays for a later resume and
// the outcome record names it (one that received nothing is removed).
void TavZmdLeaveIncomingPart(IncomingFile* in);
