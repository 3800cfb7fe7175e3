// The destination of an offered file, shared by the receiving engines.
//
// Theory of operation: the offer's name has been reduced to a plain name in
// the receive directory. Whatever the choice, the file grows under a
// partial name beside its destination, NAME.part (NAME.N.part when that is
// taken by something this receive does not continue), and takes its name
// only when complete (TavZmdFinishIncoming): over the old file for an
// overwrite, after the old one has moved to its backup name for a backup.
// A file that ends unfinished leaves its partial file and the old file as
// they were. An existing file is handled by the caller's standing choice or
// the user's answer: replaced, continued (NAME.part of an earlier receive
// first, else a shorter NAME, and either only once the engine has checked
// those bytes with the sender), kept under a backup name, renamed through
// the save dialog, or skipped. Nothing existing is replaced unasked, and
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
#include "session/tree_names.h"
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

// The system's reason for a file that cannot be made (no room in the
// directory, too many open files), for the file error that may follow.
void NoteCreateError(int error) {
  TavZmdResult& r = TavZmdCurrentResult();
  if (r.error == 0) r.error = error;
}

// 0 when the open fails, never the error value.
win::HFILE Open(const char* path, win::UINT style) {
  win::OFSTRUCT of{};
  const win::HFILE h = win::OpenFile(path, &of, style);
  if (h != win::HFILE_ERROR) return h;
  if ((style & win::OF_CREATE) != 0) NoteCreateError(of.nErrCode);
  return 0;
}

// A name that does not exist as a file yet cannot be opened either: a
// dangling link, say. It is not taken, so the rename at the finish never
// replaces it.
bool Blocked(const char* path) {
  win::OFSTRUCT of{};
  const win::HFILE h = win::OpenFile(path, &of, win::OF_WRITE);
  if (h != win::HFILE_ERROR) {
    win::_lclose(h);
    return false;
  }
  if (of.nErrCode == ENOENT) return false;
  NoteCreateError(of.nErrCode);
  return true;
}

// Something other than a plain file under the name (a device, a pipe):
// there is nothing to replace or resume, and a rename would put a file in
// its place.
bool NotPlain(const char* path) {
  const win::HFILE h = Open(path, win::OF_READ);
  if (h == 0) return false;
  win::DWORD mode = 0;
  const bool known = win::GetFileModeBits(win::FileHandle(h), &mode) == win::TRUE;
  win::_lclose(h);
  return known && (mode & 0170000) != 0100000;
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

std::int64_t SizeOf(const char* path) {
  const win::HFILE h = Open(path, win::OF_READ);
  if (h == 0) return -1;
  const std::int64_t size = TavZmdFileSeek(h, 0, win::FILE_END);
  win::_lclose(h);
  return size;
}

// An existing file is replaced (or continued) only by a complete one, so
// one that could not be written (locked, or a link) is refused at once.
bool Writable(const char* path) {
  if (NotPlain(path)) return false;
  const win::HFILE h = Open(path, win::OF_WRITE);
  if (h == 0) return false;
  win::_lclose(h);
  return true;
}

int OpenFresh(const Settling& s) {
  if (TavZmdOpenFreshPart(s.in)) return kIncomingOpen;
  NoteReason(TAVZMD_REASON_NOT_WRITABLE);
  return s.Verdict(kIncomingRefused);
}

// Replaces the existing file once the new one is complete.
int ReplaceLater(const Settling& s) {
  if (!Writable(TavZmdData.szWorkPath)) {
    NoteReason(TAVZMD_REASON_NOT_WRITABLE);
    return s.Verdict(kIncomingRefused);
  }
  return OpenFresh(s);
}

// Continues what an earlier receive left: the partial file of this name,
// else a shorter file under the name itself, in either case only once the
// engine has checked those bytes with the sender (llVerify). A partial
// file that cannot be the start of the offer (longer) is left alone and
// the file received whole beside it; a longer file under the name is
// refused, since a resume would keep its tail. Where the protocol cannot
// check or start inside a file, the file is received whole and replaces
// the old one when complete.
int ContinueOrNot(const Settling& s) {
  IncomingFile* in = s.in;
  char part[kFilePathSize];
  const std::int64_t offered = TavZmdData.lFileSize;
  if (TavZmdPartName(TavZmdData.szWorkPath, part, kFilePathSize) && Exists(part)) {
    const std::int64_t have = SizeOf(part);
    if (!in->canResume || have <= 0 || have > offered) return OpenFresh(s);
    TavZmdData.hFile = Open(part, win::OF_READWRITE);
    if (TavZmdData.hFile == 0) return OpenFresh(s);
    std::strcpy(in->szPartPath, part);
    in->llVerify = have;
    return kIncomingOpen;
  }
  if (!Writable(TavZmdData.szWorkPath)) {
    NoteReason(TAVZMD_REASON_NOT_WRITABLE);
    return s.Verdict(kIncomingRefused);
  }
  const std::int64_t have = SizeOf(TavZmdData.szWorkPath);
  if (have > offered) {
    NoteReason(TAVZMD_REASON_LOCAL_LONGER);
    return s.Verdict(kIncomingRefused);
  }
  if (!in->canResume || have <= 0) return OpenFresh(s);
  TavZmdData.hFile = Open(TavZmdData.szWorkPath, win::OF_READ);
  if (TavZmdData.hFile == 0) return OpenFresh(s);
  in->llVerify = have;
  in->fVerifyFinal = true;
  return kIncomingOpen;
}

// Moves the existing file to the first free backup name (STEM.BAK, then
// NAME.1.BAK, NAME.2.BAK, ...), so that no file, an older backup or the file
// itself under a name like STEM.BAK, is ever removed for it; false when it
// could not be kept (then nothing may replace it).
bool KeepBackup() {
  char backup[kFilePathSize];
  for (int n = 0; n < kFreeNameTries; ++n) {
    if (!TavZmdBackupName(TavZmdData.szWorkPath, backup, kFilePathSize, n)) return false;
    if (!Exists(backup) && !Blocked(backup))
      return win::MoveFileExA(TavZmdData.szWorkPath, backup, 0) == win::TRUE;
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
    if (std::snprintf(TavZmdData.szWorkPath, kFilePathSize, "%s%s", TavZmdData.szDir, name) >=
        kFilePathSize) {
      continue;
    }
    std::strcpy(TavZmdData.szFilePath, name);
    if (Exists(TavZmdData.szWorkPath)) continue;
    if (TavZmdOpenFreshPart(s.in)) return kIncomingOpen;
  }
  return s.Verdict(kIncomingSkipped);
}

// The answer the caller's standing option gives, as the dialog's would be;
// 0 for an option that means nothing.
int StandingAnswer(int nZOption) {
  switch (nZOption) {
    case ZOPT_OVERWRITE:
      return kAnswerOverwrite;
    case ZOPT_CONTINUE:
      return kAnswerContinue;
    case ZOPT_BACKUP:
      return kAnswerBackup;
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
      return ReplaceLater(s);
    case kAnswerBackup:
      // The old file moves to its backup name only when the new one is
      // complete: until then it stays where it is, untouched.
      s.in->fBackup = true;
      return ReplaceLater(s);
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
  if (std::strlen(TavZmdData.szDir) + nameLength >= static_cast<std::size_t>(kFilePathSize)) {
    return TAVZMD_REASON_NAME_REFUSED;
  }
  const auto* text = reinterpret_cast<const char*>(info);
  const std::size_t offered = std::strlen(text);
  const bool hasFields = static_cast<int>(offered) + 1 < length && text[offered + 1] != '\0';
  char* rest = nullptr;
  const char* sizeField = text + offered + 1;
  const long long parsed = hasFields ? std::strtoll(sizeField, &rest, 10) : 0;
  // A size field that does not start with a decimal number, or whose
  // number runs into other text (0x7d0), gives no size: the file is taken
  // as one of unknown size, as with no fields at all.
  const bool sizeRead = hasFields && rest != sizeField && (*rest == ' ' || *rest == '\0');
  if (!sizeRead) rest = nullptr;
  const long long size = sizeRead ? parsed : 0;
  if (size < 0) return TAVZMD_REASON_BAD_SIZE;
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
  // The time in octal; one before 1970 comes as its 64-bit two's
  // complement, which only an unsigned reading takes whole.
  const char* timeAt = at;
  char* timeEnd = nullptr;
  const unsigned long long modified = timeAt ? std::strtoull(timeAt, &timeEnd, 8) : 0;
  in->fTimeGiven = timeAt != nullptr && timeEnd != timeAt;
  at = in->fTimeGiven ? timeEnd : nullptr;
  next(8);  // the mode: files here get the receiver's own
  next(8);  // the serial number
  const long long filesLeft = next(10);
  const long long bytesLeft = next(10);
  in->llOfferedTime = in->fTimeGiven ? static_cast<std::int64_t>(modified) : 0;
  in->fSizeGiven = sizeRead;
  in->nFilesLeft = filesLeft > 0 && filesLeft < 0x7FFFFFFF ? static_cast<unsigned>(filesLeft) : 0;
  in->llBytesLeft = bytesLeft > 0 ? bytesLeft : 0;
  in->fMoreAfter = in->nFilesLeft > 1 || in->llBytesLeft > size;
  if (size > kLargestFile) return TAVZMD_REASON_TOO_LARGE;
  std::strcpy(TavZmdData.szFilePath, name);
  std::snprintf(TavZmdData.szWorkPath, kFilePathSize, "%s%s", TavZmdData.szDir, name);
  // A name with directories (TAVZMD_OPT_DIRS) in the host's form.
  for (char* p = TavZmdData.szWorkPath + std::strlen(TavZmdData.szDir); *p; ++p) {
    if (*p == '/') *p = win::kPathSeparator;
  }
  TavZmdData.lFileSize = static_cast<win::DWORD>(size);
  return TavZmdMakeOfferedDirs();
}

int TavZmdOpenIncoming(IncomingFile* in, win::HWND hWnd) {
  const Settling s{in, hWnd};
  in->szPartPath[0] = '\0';
  in->fBackup = false;
  in->llVerify = 0;
  in->fVerifyFinal = false;
  in->fUserCheck = 1;
  int verdict = kIncomingRefused;
  char part[kFilePathSize];
  if (Exists(TavZmdData.szWorkPath)) {
    verdict = SettleExisting(s);
  } else if (TavZmdData.nZOption == ZOPT_CONTINUE &&
             TavZmdPartName(TavZmdData.szWorkPath, part, kFilePathSize) && Exists(part)) {
    // A file cut before it ever stood under its name: its partial file is
    // continued as well.
    verdict = ContinueOrNot(s);
  } else {
    if (!Blocked(TavZmdData.szWorkPath)) TavZmdOpenFreshPart(in);
    // The save dialog offers another name; one cancelled leaves the file
    // behind (refused), never the batch.
    for (int i = 0; TavZmdData.hFile == 0 && i < kCreateDialogs && s.StillWaiting(); ++i) {
      if (TavZmdSelectRecvFile(hWnd, TavZmdData.szDir, in) != 1) {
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
    TavZmdLeaveIncomingPart(in);
    return kIncomingGone;
  }
  return verdict;
}

int TavZmdFinishIncoming(IncomingFile* in) {
  // The offered time, where given; a file system that cannot keep it still
  // has the file. Held bytes reach the disk at the close: a failure there is
  // a file that was not received, however well the line did.
  if (in->fTimeGiven) TavZmdSetFileTime(TavZmdData.hFile, in->llOfferedTime);
  errno = 0;
  const bool stored = win::_lclose(TavZmdData.hFile) == 0;
  int error = errno;
  TavZmdData.hFile = 0;
  if (!stored) error = error != 0 ? error : EIO;
  if (stored && in->szPartPath[0] != '\0') {
    errno = 0;
    if (in->fBackup && Exists(TavZmdData.szWorkPath) && !KeepBackup()) {
      error = errno != 0 ? errno : EEXIST;
    } else if (!win::MoveFileExA(in->szPartPath, TavZmdData.szWorkPath,
                                 win::MOVEFILE_REPLACE_EXISTING)) {
      error = errno != 0 ? errno : EIO;
    } else {
      error = 0;
      in->szPartPath[0] = '\0';
    }
  }
  if (error != 0) TavZmdLeaveIncomingPart(in);
  return error;
}

void TavZmdShowIncomingPlace(const IncomingFile* in) {
  const TavZmdResult& r = TavZmdCurrentResult();
  const unsigned before = r.filesDone + r.filesSkipped + r.filesRefused;
  lemcmn::Batch(TavZmdData.hProgress, before, in->nFilesLeft > 0 ? before + in->nFilesLeft : 0,
                r.bytes, in->llBytesLeft > 0 ? r.bytes + in->llBytesLeft : 0);
}

void TavZmdLeaveIncomingPart(IncomingFile* in) {
  // Nothing of this file is open (another engine's file may be).
  if (in->szPartPath[0] == '\0' && !in->fVerifyFinal) return;
  win::_lclose(TavZmdData.hFile);
  TavZmdData.hFile = 0;
  in->fVerifyFinal = false;
  in->llVerify = 0;
  if (in->szPartPath[0] == '\0') return;
  // A partial file without a byte in it keeps nothing worth resuming.
  if (SizeOf(in->szPartPath) == 0) {
    win::OFSTRUCT of{};
    win::OpenFile(in->szPartPath, &of, win::OF_DELETE);
  } else {
    std::snprintf(TavZmdCurrentResult().partFile, sizeof TavZmdCurrentResult().partFile, "%s",
                  in->szPartPath);
  }
  in->szPartPath[0] = '\0';
}

int TavZmdPartName(const char* path, char* out, int size, int number) {
  char suffix[24];
  if (number > 0) {
    std::snprintf(suffix, sizeof suffix, ".%d.part", number);
  } else {
    std::strcpy(suffix, ".part");
  }
  // The file's own name fits; the one derived from it is shortened to fit too.
  const char* slash = win::LastPathSeparator(path);
  const char* name = slash ? slash + 1 : path;
  const auto dirLength = static_cast<int>(name - path);
  const auto keep =
      static_cast<int>(TavZmdDerivedNameKeep(name, std::strlen(name), std::strlen(suffix)));
  const int n = std::snprintf(out, static_cast<std::size_t>(size), "%.*s%.*s%s", dirLength, path,
                              keep, name, suffix);
  return n >= 0 && n < size ? 1 : 0;
}

bool TavZmdNotPlainFile(const char* path) { return NotPlain(path); }

bool TavZmdOpenFreshPart(IncomingFile* in) {
  TavZmdData.hFile = 0;
  char part[kFilePathSize];
  for (int n = 0; n < kFreeNameTries; ++n) {
    if (!TavZmdPartName(TavZmdData.szWorkPath, part, kFilePathSize, n)) return false;
    // Taken: an earlier receive's partial file, or a file of the user's;
    // neither is touched.
    if (Exists(part)) continue;
    TavZmdData.hFile = Open(part, win::OF_CREATE | win::OF_WRITE);
    if (TavZmdData.hFile == 0) return false;
    std::strcpy(in->szPartPath, part);
    return true;
  }
  return false;
}

int TavZmdCheckedIncoming(IncomingFile* in, bool same) {
  const std::int64_t have = in->llVerify;
  in->llVerify = 0;
  if (!same) {
    // Not the start of this file: it stays as it is, and the file comes whole.
    win::_lclose(TavZmdData.hFile);
    TavZmdData.hFile = 0;
    in->szPartPath[0] = '\0';
    in->fVerifyFinal = false;
    if (TavZmdOpenFreshPart(in)) return kIncomingOpen;
    NoteReason(TAVZMD_REASON_NOT_WRITABLE);
    return kIncomingRefused;
  }
  if (!in->fVerifyFinal) return kIncomingOpen;
  in->fVerifyFinal = false;
  win::_lclose(TavZmdData.hFile);
  TavZmdData.hFile = 0;
  if (have == static_cast<std::int64_t>(TavZmdData.lFileSize)) {
    NoteReason(TAVZMD_REASON_ALREADY_COMPLETE);
    return kIncomingSkipped;
  }
  // The shorter file is the start of this one: it becomes the partial file,
  // so that nothing incomplete stands under the final name meanwhile.
  char part[kFilePathSize];
  if (!TavZmdPartName(TavZmdData.szWorkPath, part, kFilePathSize) || Exists(part) ||
      !win::MoveFileExA(TavZmdData.szWorkPath, part, 0)) {
    NoteReason(TAVZMD_REASON_NOT_WRITABLE);
    return kIncomingRefused;
  }
  TavZmdData.hFile = Open(part, win::OF_WRITE);
  if (TavZmdData.hFile == 0) {
    win::MoveFileExA(part, TavZmdData.szWorkPath, 0);
    NoteReason(TAVZMD_REASON_NOT_WRITABLE);
    return kIncomingRefused;
  }
  std::strcpy(in->szPartPath, part);
  return kIncomingOpen;
}
