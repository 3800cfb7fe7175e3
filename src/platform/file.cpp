// Files over POSIX descriptors, reached through a table of our own: an HFILE
// is an index into it, never a descriptor, so closing a stale or zero handle
// can never close stdin, stdout or a descriptor that belongs to someone else.
//
// Buffering. The engines move files in pieces of 128 bytes to 1 KiB, one
// call each, so every handle keeps one buffer, used either way at a time:
// read-ahead for _lread (the bytes after the position, taken from the file
// in one system call) or write-behind for _lwrite (bytes before the
// position, not yet handed to the system). Written bytes go to the file
// when the buffer fills and before any read, any seek that moves, a seek
// from the end and the close. _llseek always answers the position the
// caller has reached. A write that fails on its way to the file is reported
// as (UINT)-1 by the call that hits it (a later _lwrite, _lread or _llseek)
// or as HFILE_ERROR by _lclose, and _lclose fails for it in any case; the
// position then is asked of the system again, so the caller learns how far
// the file really got. Held bytes go
// to the file also when the process ends through exit() or FatalExit; a
// process killed by a signal loses them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/confined_tree.h"
#include "platform/file_faults.h"
#include "platform/win.h"

namespace win {
namespace {

// 64 KiB: 64 of the largest pieces the engines move per system call, which
// takes the system's share of the time down to a few per cent; a larger
// buffer gains nothing measurable and every open file pays for it.
constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

struct Entry {
  int fd = -1;  // -1: the slot is free
  // The caller's position, buffering included; -1 when unknown. The
  // engines ask for the position after every piece they move, and answering
  // from here saves a system call each time.
  off_t pos = 0;
  bool writable = false;  // opened for writing: only then are writes held
  bool failReads = false;
  bool failWrites = false;
  std::unique_ptr<char[]> buffer;  // made at the first piece that uses it
  std::size_t held = 0;            // write-behind: buffer[0, held) ends at pos
  std::size_t used = 0;            // read-ahead: buffer[used, ahead) starts at pos
  std::size_t ahead = 0;
  bool lostWrite = false;  // held bytes failed to reach the file: the close fails too
};

struct Table {
  std::vector<Entry> slots{1};  // slot 0 is never used: handle 0 is not valid
  bool failAllReads = false;
  bool failAllWrites = false;
  // A process that ends through exit() with files open keeps what it wrote.
  ~Table();
};

Table& T() {
  static Table table;
  return table;
}

Entry* Lookup(HFILE f) {
  if (f <= 0 || static_cast<std::size_t>(f) >= T().slots.size()) return nullptr;
  Entry* e = &T().slots[static_cast<std::size_t>(f)];
  return e->fd >= 0 ? e : nullptr;
}

HFILE Insert(int fd, bool writable) {
  auto& slots = T().slots;
  auto it = std::find_if(slots.begin() + 1, slots.end(), [](const Entry& e) { return e.fd < 0; });
  if (it == slots.end()) it = slots.insert(slots.end(), Entry{});
  *it = Entry{};
  it->fd = fd;
  it->writable = writable;
  return static_cast<HFILE>(it - slots.begin());
}

void Report(OFSTRUCT* of, const char* path, int err) {
  if (!of) return;
  of->cBytes = sizeof(OFSTRUCT);
  of->fFixedDisk = 1;
  of->nErrCode = static_cast<WORD>(err);
  std::strncpy(of->szPathName, path, sizeof(of->szPathName) - 1);
  of->szPathName[sizeof(of->szPathName) - 1] = '\0';
}

int OpenFlags(UINT style) {
  int access = O_RDONLY;
  if ((style & 3) == OF_WRITE) access = O_WRONLY;
  if ((style & 3) == OF_READWRITE) access = O_RDWR;
  // Creating a file for reading alone makes no sense; it is opened for writing.
  if ((style & OF_CREATE) && access == O_RDONLY) access = O_WRONLY;
  // A file is never written through a symbolic link: a received name is the
  // peer's, and a link in its place could reach anywhere.
  const int noFollow = access != O_RDONLY ? O_NOFOLLOW : 0;
  return access | O_CLOEXEC | noFollow | ((style & OF_CREATE) ? O_CREAT | O_TRUNC : 0);
}

// Opens `path` for a file handle; directories are refused, as the system
// refuses to open them as files. Inside a confined tree no link is followed.
// A look for reading never waits: a named pipe would hold the open until
// some writer came; what is kept of such a file reads as usual.
int OpenRegular(const char* path, int flags) {
  FilePlace place;
  if (!FindPlace(path, &place)) return -1;
  const bool reading = (flags & O_ACCMODE) == O_RDONLY;
  int fd = ::openat(place.dirFd, place.leaf.c_str(),
                    flags | (place.confined ? O_NOFOLLOW : 0) | (reading ? O_NONBLOCK : 0), 0666);
  if (fd < 0) return -1;
  // Opened for writing, a directory has been refused already (EISDIR).
  if (!reading) return fd;
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  if (known && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  if (!known || !S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

char* Buffer(Entry* e) {
  if (!e->buffer) e->buffer = std::make_unique<char[]>(kBufferSize);
  return e->buffer.get();
}

// Reads until `want` bytes or the end of the file: a short count only at the
// end. -1 on an error.
ssize_t ReadFully(int fd, char* p, std::size_t want, std::size_t room) {
  std::size_t done = 0;
  while (done < want) {
    ssize_t n = ::read(fd, p + done, room - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool WriteFully(int fd, const char* p, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Hands the held bytes to the file. On failure they are dropped and the
// position is forgotten, so the next _llseek asks the system where it is.
bool FlushHeld(Entry* e) {
  if (e->held == 0) return true;
  const bool ok = WriteFully(e->fd, e->buffer.get(), e->held);
  e->held = 0;
  if (!ok) {
    e->pos = -1;
    e->lostWrite = true;
  }
  return ok;
}

Table::~Table() {
  for (Entry& e : slots) {
    if (e.fd >= 0) FlushHeld(&e);
  }
}

// Gives back the bytes read ahead: the descriptor goes back to pos.
void DropAhead(Entry* e) {
  const auto unread = static_cast<off_t>(e->ahead - e->used);
  e->used = e->ahead = 0;
  if (unread > 0 && ::lseek(e->fd, -unread, SEEK_CUR) < 0) e->pos = -1;
}

}  // namespace

HFILE OpenFile(const char* path, OFSTRUCT* of, UINT style) {
  if (!path) return HFILE_ERROR;
  if (style & OF_DELETE) {
    FilePlace place;
    const int rc = FindPlace(path, &place) ? ::unlinkat(place.dirFd, place.leaf.c_str(), 0) : -1;
    Report(of, path, rc == 0 ? 0 : errno);
    return rc == 0 ? 1 : HFILE_ERROR;
  }
  int fd = OpenRegular(path, (style & OF_EXIST) ? O_RDONLY | O_CLOEXEC : OpenFlags(style));
  Report(of, path, fd < 0 ? errno : 0);
  if (fd < 0) return HFILE_ERROR;
  if (style & OF_EXIST) {
    ::close(fd);
    return 1;
  }
  return Insert(fd, (OpenFlags(style) & O_ACCMODE) != O_RDONLY);
}

UINT _lread(HFILE f, void* buffer, UINT count) {
  Entry* e = Lookup(f);
  if (!e || e->failReads || T().failAllReads) return static_cast<UINT>(-1);
  if (!FlushHeld(e)) return static_cast<UINT>(-1);
  // Another handle on the same file must read what this process wrote.
  FlushOpenFiles();
  auto* p = static_cast<char*>(buffer);
  std::size_t done = std::min<std::size_t>(count, e->ahead - e->used);
  if (done > 0) std::memcpy(p, e->buffer.get() + e->used, done);
  e->used += done;
  const std::size_t rest = count - done;
  if (rest > 0) {
    // A large piece goes straight to the caller; a small one refills the
    // read-ahead first (the buffer is empty here).
    const bool direct = rest >= kBufferSize;
    char* into = direct ? p + done : Buffer(e);
    const ssize_t n = ReadFully(e->fd, into, rest, direct ? rest : kBufferSize);
    if (n < 0) {
      e->pos = -1;
      e->used = e->ahead = 0;
      return static_cast<UINT>(-1);
    }
    const std::size_t got = static_cast<std::size_t>(n);
    const std::size_t taken = direct ? got : std::min(rest, got);
    if (!direct) {
      std::memcpy(p + done, into, taken);
      e->used = taken;
      e->ahead = got;
    }
    done += taken;
  }
  if (e->pos >= 0) e->pos += static_cast<off_t>(done);
  return static_cast<UINT>(done);
}

UINT _lwrite(HFILE f, const void* buffer, UINT count) {
  Entry* e = Lookup(f);
  if (!e || !e->writable || e->failWrites || T().failAllWrites) return static_cast<UINT>(-1);
  DropAhead(e);
  if (e->held + count > kBufferSize && !FlushHeld(e)) return static_cast<UINT>(-1);
  const auto* p = static_cast<const char*>(buffer);
  if (count >= kBufferSize) {
    if (!WriteFully(e->fd, p, count)) {
      e->pos = -1;
      return static_cast<UINT>(-1);
    }
  } else {
    std::memcpy(Buffer(e) + e->held, p, count);
    e->held += count;
  }
  if (e->pos >= 0) e->pos += count;
  return count;
}

namespace {

// Where the caller is after the seek; -1 on an error (a held write that
// could not be handed on included).
off_t Seek(Entry* e, off_t offset, int origin) {
  if (origin < FILE_BEGIN || origin > FILE_END) return -1;
  const bool stays = e->pos >= 0 && ((origin == FILE_CURRENT && offset == 0) ||
                                     (origin == FILE_BEGIN && offset == e->pos));
  if (stays) return e->pos;
  const bool flushed = FlushHeld(e);
  DropAhead(e);
  int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  const off_t pos = ::lseek(e->fd, offset, whence);
  e->pos = pos;
  return flushed ? pos : -1;
}

}  // namespace

namespace {

// The system's file times count 100-ns intervals from 1601, ours from 1970.
constexpr std::uint64_t kUnixEpochInFileTime = 116444736000000000ULL;

Entry* LookupHandle(HANDLE file) {
  const auto handle = reinterpret_cast<std::intptr_t>(file);
  return handle > 0 && handle <= INT_MAX ? Lookup(static_cast<HFILE>(handle)) : nullptr;
}

}  // namespace

LONG _llseek(HFILE f, LONG offset, int origin) {
  Entry* e = Lookup(f);
  if (!e) return -1;
  const off_t pos = Seek(e, offset, origin);
  // A position past the 32-bit range cannot be told to the caller.
  return pos < 0 || pos > LONG_MAX ? -1 : static_cast<LONG>(pos);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition,
                      DWORD moveMethod) {
  Entry* e = LookupHandle(file);
  if (!e || moveMethod > FILE_END) return FALSE;
  const off_t pos = Seek(e, distance.QuadPart, static_cast<int>(moveMethod));
  if (pos < 0) return FALSE;
  if (newPosition) newPosition->QuadPart = pos;
  return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* access, FILETIME* lastWrite) {
  Entry* e = LookupHandle(file);
  struct stat st {};
  if (!e || !FlushHeld(e) || ::fstat(e->fd, &st) != 0) return FALSE;
  const std::uint64_t t = kUnixEpochInFileTime +
                          static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 10000000ULL +
                          static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
  const FILETIME ft{static_cast<DWORD>(t & 0xFFFFFFFF), static_cast<DWORD>(t >> 32)};
  if (creation) *creation = ft;
  if (access) *access = ft;
  if (lastWrite) *lastWrite = ft;
  return TRUE;
}

BOOL GetFileModeBits(HANDLE file, DWORD* mode) {
  Entry* e = LookupHandle(file);
  struct stat st {};
  if (!e || !mode || ::fstat(e->fd, &st) != 0) return FALSE;
  *mode = static_cast<DWORD>(st.st_mode & (S_IFMT | 07777));
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME*, const FILETIME* lastWrite) {
  Entry* e = LookupHandle(file);
  if (!e || !FlushHeld(e)) return FALSE;
  if (!lastWrite) return TRUE;
  const std::uint64_t t =
      (static_cast<std::uint64_t>(lastWrite->dwHighDateTime) << 32) | lastWrite->dwLowDateTime;
  // Times before 1970 are negative on this side: floor division keeps the
  // nanoseconds in 0..999999999.
  constexpr std::int64_t kPerSecond = 10000000;
  const auto since = static_cast<std::int64_t>(t - kUnixEpochInFileTime);
  std::int64_t seconds = since / kPerSecond;
  std::int64_t rest = since % kPerSecond;
  if (rest < 0) {
    rest += kPerSecond;
    --seconds;
  }
  timespec times[2]{};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = static_cast<long>(rest * 100);
  return ::futimens(e->fd, times) == 0 ? TRUE : FALSE;
}

HFILE _lclose(HFILE f) {
  Entry* e = Lookup(f);
  if (!e) return HFILE_ERROR;
  const bool flushed = FlushHeld(e) && !e->lostWrite;
  int rc = ::close(e->fd);
  *e = Entry{};
  return flushed && rc == 0 ? 0 : HFILE_ERROR;
}

void FlushOpenFiles() {
  for (Entry& e : T().slots) {
    if (e.fd >= 0) FlushHeld(&e);
  }
}

int OpenFileCount() {
  return static_cast<int>(
      std::count_if(T().slots.begin(), T().slots.end(), [](const Entry& e) { return e.fd >= 0; }));
}

void SetFileFaultForTests(HFILE handle, bool failReads, bool failWrites) {
  if (handle == 0) {
    T().failAllReads = failReads;
    T().failAllWrites = failWrites;
    for (Entry& e : T().slots) e.failReads = e.failWrites = false;
    return;
  }
  if (Entry* e = Lookup(handle)) {
    e->failReads = failReads;
    e->failWrites = failWrites;
  }
}

}  // namespace win
