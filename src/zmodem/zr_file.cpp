// The incoming file: the ZFILE state and the choice for an existing file.
//
// Theory of operation: ZR_ZFILE reads the file-information subpacket (it
// may take several notifications), reduces the offered name to a plain name
// in the receive directory, checks the free space, opens the destination
// (asking the caller's standing choice or the user when the file exists),
// drops whatever the sender sent meanwhile and asks for the data with ZRPOS
// from the position where writing begins. A refused or skipped file leaves
// through ZR_ZSKIP, a file that cannot be had at all through ZR_ZABORT.
// The dialogs run nested message loops: fUserCheck makes the notifications
// that arrive meanwhile return at once, and after each dialog the state is
// looked at again, since a cancel, a time-out or the window's destruction
// may have ended the wait.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/common/common.h"
#include "host/port/port.h"
#include "host/progress/progress.h"
#include "resources/resources.h"
#include "session/services.h"
#include "session/upcalls.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zr_engine.h"

namespace {

// Room for the file information: name, NUL and the decimal fields, which
// the published layout keeps far below this.
constexpr int kInfoRoom = 3072;
// Save dialogs offered for a new file that cannot be created under its own
// name before the file is given up: enough for any person to find a
// writable place or to stop trying.
constexpr int kCreateDialogs = 12;

bool Exists(const char* path) {
  win::OFSTRUCT of{};
  return win::OpenFile(path, &of, win::OF_EXIST) == 1;
}

// 0 when the open fails, never the error value.
win::HFILE Open(const char* path, win::UINT style) {
  win::OFSTRUCT of{};
  const win::HFILE h = win::OpenFile(path, &of, style);
  return h == win::HFILE_ERROR ? 0 : h;
}

// Still the transfer that asked, and still waiting for this file's answer.
bool StillWaiting(win::HWND hWnd) {
  return TavZmdData.hWnd == hWnd && TavZmdData.nStateSwitch == ZR_ZFILE;
}

// The file is not taken: by choice (skipped) or because it cannot be taken
// safely (refused).
void Skip(win::HWND hWnd) {
  if (!StillWaiting(hWnd)) return;
  TavZmdData.nStateSwitch = ZR_ZSKIP;
  TavZmdCurrentResult().filesSkipped += 1;
}

void Refuse(win::HWND hWnd) {
  if (!StillWaiting(hWnd)) return;
  TavZmdData.nStateSwitch = ZR_ZSKIP;
  TavZmdCurrentResult().filesRefused += 1;
}

void NoteReason(int reason) { TavZmdCurrentResult().reason = reason; }

void OpenOrRefuse(win::HWND hWnd, win::UINT style) {
  TavZmdData.hFile = Open(TavZmdData.szWorkPath, style);
  if (TavZmdData.hFile != 0) return;
  NoteReason(TAVZMD_REASON_NOT_WRITABLE);
  Refuse(hWnd);
}

// Continues the existing file only when it is shorter than the offer: one
// as long is already complete (skipped), and a longer one cannot be the
// start of the offered file (refused: going on would keep its tail).
void ContinueOrNot(win::HWND hWnd) {
  OpenOrRefuse(hWnd, win::OF_WRITE);
  if (TavZmdData.hFile == 0) return;
  const std::int64_t have = TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_END);
  if (have >= 0 && have < TavZmdData.lFileSize) return;
  win::_lclose(TavZmdData.hFile);
  TavZmdData.hFile = 0;
  if (have == TavZmdData.lFileSize) {
    NoteReason(TAVZMD_REASON_ALREADY_COMPLETE);
    return Skip(hWnd);
  }
  NoteReason(TAVZMD_REASON_LOCAL_LONGER);
  Refuse(hWnd);
}

// Numbered names tried for a backup or an overwrite's new file once the
// plain one is taken: far more than anyone keeps of one file.
constexpr int kFreeNameTries = 100;

// Moves the existing file to the first free backup name (NAME.BAK,
// NAME.1.BAK, ...), so that no file, an older backup or the file itself
// under a name like STEM.BAK, is ever removed for it; false when it could
// not be kept (then nothing may replace it).
bool KeepBackup() {
  char backup[kPathSize];
  for (int n = 0; n < kFreeNameTries; ++n) {
    if (!TavZmdZR_BackupName(TavZmdData.szWorkPath, backup, kPathSize, n)) return false;
    if (!Exists(backup)) return std::rename(TavZmdData.szWorkPath, backup) == 0;
  }
  return false;
}

// An existing file is overwritten only once the new one is complete: that
// one grows beside it under a free name (NAME.N.part) and replaces it at its
// ZEOF; an unfinished one is removed, and the old file stays.
void OpenPart(win::HWND hWnd) {
  // One that could not be written (locked, or a link) is not replaced either.
  const win::HFILE old = Open(TavZmdData.szWorkPath, win::OF_WRITE);
  if (old == 0) {
    NoteReason(TAVZMD_REASON_NOT_WRITABLE);
    return Refuse(hWnd);
  }
  win::_lclose(old);
  char part[kPathSize];
  for (int n = 0; n < kFreeNameTries; ++n) {
    if (std::snprintf(part, kPathSize, "%s.%d.part", TavZmdData.szWorkPath, n) >= kPathSize) break;
    if (Exists(part)) continue;
    TavZmdData.hFile = Open(part, win::OF_CREATE | win::OF_WRITE);
    if (TavZmdData.hFile != 0) std::strcpy(zr.szPartPath, part);
    break;
  }
  if (TavZmdData.hFile == 0) Refuse(hWnd);
}

// The save dialog in which the user names the file instead; 1 when chosen.
int RenameDialog(win::HWND hWnd) {
  // The directory without the separator that ends it.
  TempBlockList blocks;
  char* initialDir = blocks.TakeAs<char>(kPathSize);
  if (!initialDir) return 0;
  std::strcpy(initialDir, TavZmdData.szDir);
  const std::size_t dirLength = std::strlen(initialDir);
  if (dirLength > 0) initialDir[dirLength - 1] = '\0';
  return TavZmdFileDialog(1, hWnd, initialDir);
}

// The user's new name, taken like a received one: its last component, in
// the receive directory; a name refused by those rules or already taken
// brings the dialog again, so nothing existing is ever replaced unasked.
void RenameOrSkip(win::HWND hWnd) {
  for (int i = 0; i < kCreateDialogs; ++i) {
    if (!RenameDialog(hWnd) || !StillWaiting(hWnd)) break;
    char name[kMaxNameLength + 1];
    const auto* chosen = reinterpret_cast<const unsigned char*>(TavZmdData.szFilePath);
    const auto length = static_cast<int>(std::strlen(TavZmdData.szFilePath)) + 1;
    if (TavZmdZR_ReduceName(chosen, length, name) != 1) continue;
    if (std::snprintf(TavZmdData.szWorkPath, kPathSize, "%s%s", TavZmdData.szDir, name) >=
        kPathSize) {
      continue;
    }
    std::strcpy(TavZmdData.szFilePath, name);
    if (Exists(TavZmdData.szWorkPath)) continue;
    TavZmdData.hFile = Open(TavZmdData.szWorkPath, win::OF_CREATE | win::OF_WRITE);
    if (TavZmdData.hFile != 0) return;
  }
  Skip(hWnd);
}

// Name and length from the file information (NUL-ended at `length`);
// TAVZMD_REASON_NONE when both can be taken, else why not.
int TakeInformation(const char* name, const unsigned char* info, int length) {
  const std::size_t nameLength = std::strlen(name);
  if (std::strlen(TavZmdData.szDir) + nameLength >= static_cast<std::size_t>(kPathSize)) {
    return TAVZMD_REASON_NAME_REFUSED;
  }
  const auto* text = reinterpret_cast<const char*>(info);
  const std::size_t offered = std::strlen(text);
  const bool hasFields = static_cast<int>(offered) + 1 < length;
  char* rest = nullptr;
  const long long size = hasFields ? std::strtoll(text + offered + 1, &rest, 10) : 0;
  if (size < 0) return TAVZMD_REASON_NAME_REFUSED;
  // The published layout's next field: the modification time, in octal.
  const long long modified = hasFields ? std::strtoll(rest, nullptr, 8) : 0;
  zr.llOfferedTime = (TavZmdOptions() & TAVZMD_OPT_FILE_TIMES) != 0 && modified > 0 ? modified : 0;
  if (size > kLargestFile) return TAVZMD_REASON_TOO_LARGE;
  std::strcpy(TavZmdData.szFilePath, name);
  std::snprintf(TavZmdData.szWorkPath, kPathSize, "%s%s", TavZmdData.szDir, name);
  TavZmdData.lFileSize = static_cast<win::DWORD>(size);
  return TAVZMD_REASON_NONE;
}

// The sender offers the file it offered last and nothing has been written:
// its offer crossed our ZRPOS (or the ZRPOS was lost).
bool RepeatedOffer(const char* name) {
  return TavZmdData.hFile != 0 && zr.fWritten == 0 && std::strcmp(name, zr.szOpenName) == 0;
}

void CloseUnfinished() {
  win::_lclose(TavZmdData.hFile);
  TavZmdData.hFile = 0;
  TavZmdZR_DropPart();
  zr.szOpenName[0] = '\0';
  zr.fWritten = 0;
}

// Opens the destination into hFile or decides otherwise through the state;
// false when no file could be created at all.
bool OpenDestination(win::HWND hWnd) {
  if (Exists(TavZmdData.szWorkPath)) {
    zr.fUserCheck = 1;
    TavZmdZR_FileSelect();
    zr.fUserCheck = 0;
    return true;
  }
  TavZmdData.hFile = Open(TavZmdData.szWorkPath, win::OF_CREATE | win::OF_WRITE);
  if (TavZmdData.hFile != 0) return true;
  zr.fUserCheck = 1;
  bool created = false;
  for (int i = 0; i < kCreateDialogs && !created && StillWaiting(hWnd); ++i) {
    created = TavZmdSelectRecvFile(hWnd, TavZmdData.szDir) == 1;
    if (!created) TavZmdData.hFile = 0;
  }
  zr.fUserCheck = 0;
  return created || !StillWaiting(hWnd);
}

// The answer the caller's standing option gives, as the dialog's would be:
// a backup, once kept, and a continue with nothing to continue are
// overwrites. 0 when the file must be refused (no backup could be kept, or
// an option that means nothing).
int StandingAnswer(int nZOption) {
  switch (nZOption) {
    case ZOPT_OVERWRITE:
      return kAnswerOverwrite;
    case ZOPT_CONTINUE:
      return Exists(TavZmdData.szWorkPath) ? kAnswerContinue : kAnswerOverwrite;
    case ZOPT_BACKUP:
      if (!Exists(TavZmdData.szWorkPath)) return kAnswerOverwrite;
      return KeepBackup() ? kAnswerOverwrite : 0;
    case ZOPT_SKIP:
      return kAnswerCancel;
    default:
      return 0;
  }
}

void Abort() {
  TavZmdRecordEnd(TAVZMD_FILE_ERROR);
  TavZmdData.nStateSwitch = ZR_ZABORT;
}

}  // namespace

void TavZmdZR_FileSelect() {
  const win::HWND hWnd = TavZmdData.hWnd;
  const int nZOption = TavZmdData.nZOption;
  int nFileSelect = 0;
  if (nZOption == ZOPT_ASK) {
    nFileSelect = TavZmdUp().askExistingFile(hWnd);
    if (!StillWaiting(hWnd)) return;
  } else {
    nFileSelect = StandingAnswer(nZOption);
    if (nFileSelect == 0) return Refuse(hWnd);
  }
  switch (nFileSelect) {
    case kAnswerOverwrite:
      if (Exists(TavZmdData.szWorkPath)) return OpenPart(hWnd);
      return OpenOrRefuse(hWnd, win::OF_CREATE | win::OF_WRITE);
    case kAnswerContinue:
      return ContinueOrNot(hWnd);
    case kAnswerRename:
      return RenameOrSkip(hWnd);
    case kAnswerCancel:
      return Skip(hWnd);
    default:
      return Refuse(hWnd);
  }
}

void TavZmdZR_ZFile(KupDpmMsg* msg, unsigned char* bRxHeader) {
  if (zr.fUserCheck) return;
  TempBlockList blocks;
  auto* bytes = blocks.TakeAs<unsigned char>(4);
  auto* info = blocks.TakeAs<unsigned char>(kInfoRoom + 1);
  if (!bytes || !info) return;
  std::memcpy(bytes, bRxHeader + 4, 4);
  int kind = 0;
  int length = TavZmdDataSub(info, kInfoRoom, msg, &kind);
  if (length == SUB_INCOMPLETE) return;
  if (length == SUB_PEER_CANCEL) return TavZmdZR_PeerCancelled();
  if (length == SUB_DAMAGED) {
    // The silence that follows brings our ZRINIT again, and the offer.
    if (TavZmdZR_Error()) return;
    TavZmdData.nStateSwitch = ZR_HEADER;
    return;
  }
  // Intact but too long for any name we keep: refused at once, as an offer
  // without a name, since the sender would only offer it again.
  if (length == SUB_TOO_LONG) length = 0;
  info[length] = 0;
  char name[kMaxNameLength + 1];
  const bool named = TavZmdZR_ReduceName(info, length, name) == 1;
  if (named && RepeatedOffer(name)) {
    TavZmdZR_SendPosition(ZRPOS, zr.lOffset);
    TavZmdData.nStateSwitch = ZR_HEADER;
    return;
  }
  CloseUnfinished();
  zr.lOffset = 0;

  const win::HWND hWnd = msg->hWnd;
  const int untaken = named ? TakeInformation(name, info, length) : TAVZMD_REASON_NAME_REFUSED;
  if (untaken != TAVZMD_REASON_NONE) {
    TavZmdData.szFilePath[0] = '\0';
    NoteReason(untaken);
    Refuse(hWnd);
  } else {
    std::strcpy(TavZmdCurrentResult().lastFile, name);
    if (tavcmn::RoomCheck(TavZmdData.szWorkPath, TavZmdData.lFileSize) == 0) {
      NoteReason(TAVZMD_REASON_NO_ROOM);
      return Abort();
    }
    if (!OpenDestination(hWnd)) return Abort();
  }
  if (TavZmdData.hWnd != hWnd) {
    // The transfer ended while a dialog was open; a file opened since
    // belongs to no one.
    CloseUnfinished();
    return;
  }
  if (TavZmdData.nStateSwitch != ZR_ZFILE && TavZmdData.nStateSwitch != ZR_ZSKIP) return;

  TavZmdDropInput();
  if (TavZmdData.nStateSwitch == ZR_ZFILE) {
    const std::int64_t end = TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_END);
    // A local file past what the positions carry cannot be continued.
    if (end < 0 || end > kLargestFile) {
      CloseUnfinished();
      Refuse(hWnd);
    } else {
      zr.lOffset = static_cast<std::uint32_t>(end);
      std::strcpy(zr.szOpenName, name);
      zr.fWritten = 0;
      TavZmdLongToBytes(zr.lOffset, bytes);
      TavZmdSendHeader(ZHEX, ZRPOS, bytes);
      TavZmdData.nStateSwitch = ZR_HEADER;
    }
  }
  TavZmdData.lDoneSize = zr.lOffset;
  lemcmn::NewFile(TavZmdData.hProgress, TavZmdData.szStatus, TavZmdData.szFilePath,
                  TavZmdData.szProtocol, TavZmdData.lDoneSize, TavZmdData.lFileSize);
}
