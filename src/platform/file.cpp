// Files over POSIX descriptors, reached through a table of our own: an HFILE
// is an index into it, never a descriptor, so closing a stale or zero handle
// can never close stdin, stdout or a descriptor that belongs to someone else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/file_faults.h"
#include "platform/win.h"

namespace win {
namespace {

struct Entry {
  int fd = -1;  // -1: the slot is free
  // The descriptor's position as far as we moved it; -1 when unknown. The
  // engines ask for the position after every piece they move, and answering
  // from here saves a system call each time.
  off_t pos = 0;
  bool failReads = false;
  bool failWrites = false;
};

struct Table {
  std::vector<Entry> slots{1};  // slot 0 is never used: handle 0 is not valid
  bool failAllReads = false;
  bool failAllWrites = false;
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

HFILE Insert(int fd) {
  auto& slots = T().slots;
  auto it = std::find_if(slots.begin() + 1, slots.end(), [](const Entry& e) { return e.fd < 0; });
  if (it == slots.end()) it = slots.insert(slots.end(), Entry{});
  *it = Entry{fd};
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
  return access | O_CLOEXEC | ((style & OF_CREATE) ? O_CREAT | O_TRUNC : 0);
}

// Opens `path` for a file handle; directories are refused, as the system
// refuses to open them as files.
int OpenRegular(const char* path, int flags) {
  int fd = ::open(path, flags, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

}  // namespace

HFILE OpenFile(const char* path, OFSTRUCT* of, UINT style) {
  if (!path) return HFILE_ERROR;
  if (style & OF_DELETE) {
    int rc = ::unlink(path);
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
  return Insert(fd);
}

UINT _lread(HFILE f, void* buffer, UINT count) {
  Entry* e = Lookup(f);
  if (!e || e->failReads || T().failAllReads) return static_cast<UINT>(-1);
  auto* p = static_cast<char*>(buffer);
  UINT done = 0;
  while (done < count) {  // a short read only at the end of the file
    ssize_t n = ::read(e->fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      e->pos = -1;
      return static_cast<UINT>(-1);
    }
    if (n == 0) break;
    done += static_cast<UINT>(n);
  }
  if (e->pos >= 0) e->pos += done;
  return done;
}

UINT _lwrite(HFILE f, const void* buffer, UINT count) {
  Entry* e = Lookup(f);
  if (!e || e->failWrites || T().failAllWrites) return static_cast<UINT>(-1);
  const auto* p = static_cast<const char*>(buffer);
  UINT done = 0;
  while (done < count) {
    ssize_t n = ::write(e->fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      e->pos = -1;
      return static_cast<UINT>(-1);
    }
    done += static_cast<UINT>(n);
  }
  if (e->pos >= 0) e->pos += done;
  return done;
}

LONG _llseek(HFILE f, LONG offset, int origin) {
  Entry* e = Lookup(f);
  if (!e) return -1;
  if (origin < FILE_BEGIN || origin > FILE_END) return -1;
  const bool stays = e->pos >= 0 && ((origin == FILE_CURRENT && offset == 0) ||
                                     (origin == FILE_BEGIN && offset == e->pos));
  int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  const off_t pos = stays ? e->pos : ::lseek(e->fd, offset, whence);
  e->pos = pos;
  // A position past the 32-bit range cannot be told to the caller.
  return pos < 0 || pos > LONG_MAX ? -1 : static_cast<LONG>(pos);
}

HFILE _lclose(HFILE f) {
  Entry* e = Lookup(f);
  if (!e) return HFILE_ERROR;
  int rc = ::close(e->fd);
  *e = Entry{};
  return rc == 0 ? 0 : HFILE_ERROR;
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
