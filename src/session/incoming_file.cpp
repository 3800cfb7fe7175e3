// The destination of an offered file, shared by the receiving engines.
//
// Theory of operation: the offer's name has been reduced to a plain name in
// the receive directory. A new file is created under it; an existing one is
// handled by the caller's standing choice or the user's answer: replaced
// (the new file grows beside it as NAME.N.part and takes its place only
// when complete), continued (only where the protocol can resume, and only
// onto a shorter file), kept under a backup name first, renamed through the
// save dialog, or skipped. Nothing existing is replaced unasked, and
// nothing is opened outside the receive directory. Questions run nested
// message loops: fUserCheck tells the engine to let notifications pass
// meanwhile, and after each the transfer is looked at again, since a
// cancel, a time-out or the window's destruction may have ended the wait.
#include "session/incoming_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/kupdpm.h"
#include "host/progress/progress.h"
#include "session/services.h"
#include "session/upcalls.h"

namespace {

// Save dialogs offered for a new file that cannot be created under its own
// name before the file is given up: enough for any person to find a
// writable place or to stop trying.
constexpr int kCreateDialogs = 12;
// Numbered names tried for a backup or an overwrite's new file once the
// plain one is taken: far more than anyone keeps of one file.
constexpr int kFreeNameTries = 100;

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

void NoteReason(int reason) { TavZmdCurrentResult().reason = reason; }

// The settling of one offer: the transfer that asks and the state it waits in.
struct Settling {
  IncomingFile* in;
  win::HWND hWnd;

  bool StillWaiting() const {
    return TavZmdData.hWnd == hWnd && TavZmdData.nStateSwitch == in->waitingState;
  }
  // A verdict that holds only while the transfer still waits for it.
  int Verdict(int verdict) const { return StillWaiting() ? verdict : kIncomingGone; }
};

int OpenOrRefuse(const Settling& s, win::UINT style) {
  TavZmdData.hFile = Open(TavZmdData.szWorkPath, style);
  if (TavZmdData.hFile != 0) return kIncomingOpen;
  NoteReason(TAVZMD_REASON_NOT_WRITABLE);
  return s.Verdict(kIncomingRefused);
}

// An existing file is overwritten only once the new one is complete: that
// one grows beside it under a free name (NAME.N.part) and replaces it at the
// finish; an unfinished one is removed, and the old file stays.
int OpenPart(const Settling& s) {
  // One that could not be written (locked, or a link) is not replaced either.
  const win::HFILE old = Open(TavZmdData.szWorkPath, win::OF_WRITE);
  if (old == 0) {
    NoteReason(TAVZMD_REASON_NOT_WRITABLE);
    return s.Verdict(kIncomingRefused);
  }
  win::_lclose(old);
  char part[kPathSize];
  for (int n = 0; n < kFreeNameTries; ++n) {
    if (std::snprintf(part, kPathSize, "%s.%d.part", TavZmdData.szWorkPath, n) >= kPathSize) break;
    if (Exists(part)) continue;
    TavZmdData.hFile = Open(part, win::OF_CREATE | win::OF_WRITE);
    if (TavZmdData.hFile != 0) std::strcpy(s.in->szPartPath, part);
    break;
  }
  return TavZmdData.hFile != 0 ? kIncomingOpen : s.Verdict(kIncomingRefused);
}

// Continues the existing file only when it is shorter than the offer: one
// as long is already complete (skipped), and a longer one cannot be the
// start of the offered file (refused: going on would keep its tail). Where
// the protocol cannot start inside a file, a shorter one is received whole
// beside it and replaces it when complete, which ends the same.
int ContinueOrNot(const Settling& s) {
  const win::HFILE h = Open(TavZmdData.szWorkPath, win::OF_WRITE);
  if (h == 0) {
    NoteReason(TAVZMD_REASON_NOT_WRITABLE);
    return s.Verdict(kIncomingRefused);
  }
  const std::int64_t have = TavZmdFileSeek(h, 0, win::FILE_END);
  if (have >= 0 && have < TavZmdData.lFileSize) {
    if (s.in->canResume) {
      TavZmdData.hFile = h;
      return kIncomingOpen;
    }
    win::_lclose(h);
    return OpenPart(s);
  }
  win::_lclose(h);
  if (have == TavZmdData.lFileSize) {
    NoteReason(TAVZMD_REASON_ALREADY_COMPLETE);
    return s.Verdict(kIncomingSkipped);
  }
  NoteReason(TAVZMD_REASON_LOCAL_LONGER);
  return s.Verdict(kIncomingRefused);
}

// Moves the existing file to the first free backup name (NAME.BAK,
// NAME.1.BAK, ...), so that no file, an older backup or the file itself
// under a name like STEM.BAK, is ever removed for it; false when it could
// not be kept (then nothing may replace it).
bool KeepBackup() {
  char backup[kPathSize];
  for (int n = 0; n < kFreeNameTries; ++n) {
    if (!TavZmdBackupName(TavZmdData.szWorkPath, backup, kPathSize, n)) return false;
    if (!Exists(backup)) return std::rename(TavZmdData.szWorkPath, backup) == 0;
  }
  return false;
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
int RenameOrSkip(const Settling& s) {
  for (int i = 0; i < kCreateDialogs; ++i) {
    if (!RenameDialog(s.hWnd) || !s.StillWaiting()) break;
    char name[kMaxNameLength + 1];
    const auto* chosen = reinterpret_cast<const unsigned char*>(TavZmdData.szFilePath);
    const auto length = static_cast<int>(std::strlen(TavZmdData.szFilePath)) + 1;
    if (TavZmdReduceName(chosen, length, name) != 1) continue;
    if (std::snprintf(TavZmdData.szWorkPath, kPathSize, "%s%s", TavZmdData.szDir, name) >=
        kPathSize) {
      continue;
    }
    std::strcpy(TavZmdData.szFilePath, name);
    if (Exists(TavZmdData.szWorkPath)) continue;
    TavZmdData.hFile = Open(TavZmdData.szWorkPath, win::OF_CREATE | win::OF_WRITE);
    if (TavZmdData.hFile != 0) return kIncomingOpen;
  }
  return s.Verdict(kIncomingSkipped);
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

// Decides what happens to an existing destination file.
int SettleExisting(const Settling& s) {
  int answer = 0;
  if (TavZmdData.nZOption == ZOPT_ASK) {
    answer = TavZmdUp().askExistingFile(s.hWnd);
    if (!s.StillWaiting()) return kIncomingGone;
  } else {
    answer = StandingAnswer(TavZmdData.nZOption);
  }
  switch (answer) {
    case kAnswerOverwrite:
      if (Exists(TavZmdData.szWorkPath)) return OpenPart(s);
      return OpenOrRefuse(s, win::OF_CREATE | win::OF_WRITE);
    case kAnswerContinue:
      return ContinueOrNot(s);
    case kAnswerRename:
      return RenameOrSkip(s);
    case kAnswerCancel:
      return s.Verdict(kIncomingSkipped);
    default:
      return s.Verdict(kIncomingRefused);
  }
}

}  // namespace

int TavZmdTakeOffer(IncomingFile* in, const char* name, const unsigned char* info, int length) {
  const std::size_t nameLength = std::strlen(name);
  if (std::strlen(TavZmdData.szDir) + nameLength >= static_cast<std::size_t>(kPathSize)) {
    return TAVZMD_REASON_NAME_REFUSED;
  }
  const auto* text = reinterpret_cast<const char*>(info);
  const std::size_t offered = std::strlen(text);
  const bool hasFields = static_cast<int>(offered) + 1 < length && text[offered + 1] != '\0';
  char* rest = nullptr;
  const char* sizeField = text + offered + 1;
  const long long size = hasFields ? std::strtoll(sizeField, &rest, 10) : 0;
  // A size field that does not start with a decimal number, or whose
  // number runs into other text (0x7d0), gives no size: the file is taken
  // as one of unknown size, as with no fields at all.
  const bool sizeRead = hasFields && rest != sizeField && (*rest == ' ' || *rest == '\0');
  if (!sizeRead) rest = nullptr;
  if (sizeRead && size < 0) return TAVZMD_REASON_BAD_SIZE;
  // The published layout's next fields: the modification time and the mode
  // in octal, a serial number, then what is left of the batch in decimal.
  const char* at = rest;
  const auto next = [&at](int base) -> long long {
    if (at == nullptr) return 0;
    char* end = nullptr;
    const long long v = std::strtoll(at, &end, base);
    at = end != at ? end : nullptr;
    return at != nullptr ? v : 0;
  };
  const long long modified = next(8);
  next(8);  // the mode: files here get the receiver's own
  next(8);  // the serial number
  const long long filesLeft = next(10);
  const long long bytesLeft = next(10);
  in->llOfferedTime = modified > 0 ? modified : 0;
  in->fSizeGiven = sizeRead;
  in->nFilesLeft = filesLeft > 0 && filesLeft < 0x7FFFFFFF ? static_cast<unsigned>(filesLeft) : 0;
  in->llBytesLeft = bytesLeft > 0 ? bytesLeft : 0;
  if (size > kLargestFile) return TAVZMD_REASON_TOO_LARGE;
  std::strcpy(TavZmdData.szFilePath, name);
  std::snprintf(TavZmdData.szWorkPath, kPathSize, "%s%s", TavZmdData.szDir, name);
  TavZmdData.lFileSize = sizeRead ? static_cast<win::DWORD>(size) : 0;
  return TAVZMD_REASON_NONE;
}

int TavZmdOpenIncoming(IncomingFile* in, win::HWND hWnd) {
  const Settling s{in, hWnd};
  in->szPartPath[0] = '\0';
  in->fUserCheck = 1;
  int verdict = kIncomingRefused;
  if (Exists(TavZmdData.szWorkPath)) {
    verdict = SettleExisting(s);
  } else {
    TavZmdData.hFile = Open(TavZmdData.szWorkPath, win::OF_CREATE | win::OF_WRITE);
    // The save dialog offers another name; one cancelled leaves the file
    // behind (refused), never the batch.
    for (int i = 0; TavZmdData.hFile == 0 && i < kCreateDialogs && s.StillWaiting(); ++i) {
      if (TavZmdSelectRecvFile(hWnd, TavZmdData.szDir) != 1) {
        TavZmdData.hFile = 0;
        break;
      }
    }
    if (TavZmdData.hFile == 0) NoteReason(TAVZMD_REASON_NOT_WRITABLE);
    verdict = TavZmdData.hFile != 0 ? kIncomingOpen : s.Verdict(kIncomingRefused);
  }
  in->fUserCheck = 0;
  if (verdict == kIncomingOpen && !s.StillWaiting()) {
    // The transfer ended while a dialog was open; a file opened since
    // belongs to no one.
    win::_lclose(TavZmdData.hFile);
    TavZmdData.hFile = 0;
    TavZmdDropIncomingPart(in);
    return kIncomingGone;
  }
  return verdict;
}

int TavZmdFinishIncoming(IncomingFile* in) {
  // The offered time, where given; a file system that cannot keep it still
  // has the file. Held bytes reach the disk at the close: a failure there is
  // a file that was not received, however well the line did.
  if (in->llOfferedTime > 0) TavZmdSetFileTime(TavZmdData.hFile, in->llOfferedTime);
  errno = 0;
  const bool stored = win::_lclose(TavZmdData.hFile) == 0;
  const int error = errno;
  TavZmdData.hFile = 0;
  if (!stored) return error != 0 ? error : EIO;
  if (in->szPartPath[0] != '\0') {
    errno = 0;
    if (!win::MoveFileExA(in->szPartPath, TavZmdData.szWorkPath, win::MOVEFILE_REPLACE_EXISTING)) {
      return errno != 0 ? errno : EIO;
    }
    in->szPartPath[0] = '\0';
  }
  return 0;
}

void TavZmdShowIncomingPlace(const IncomingFile* in) {
  const TavZmdResult& r = TavZmdCurrentResult();
  const unsigned before = r.filesDone + r.filesSkipped + r.filesRefused;
  lemcmn::Batch(TavZmdData.hProgress, before, in->nFilesLeft > 0 ? before + in->nFilesLeft : 0,
                r.bytes, in->llBytesLeft > 0 ? r.bytes + in->llBytesLeft : 0);
}

void TavZmdDropIncomingPart(IncomingFile* in) {
  if (in->szPartPath[0] == '\0') return;
  std::remove(in->szPartPath);
  in->szPartPath[0] = '\0';
}
