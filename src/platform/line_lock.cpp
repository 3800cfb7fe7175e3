// The table behind line_lock.h. As with the saved line states, a signal
// handler may read it at any moment, so an entry is filled before it is
// marked held and marked released before its lock file goes.
#include "platform/line_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace win {
namespace {

// A process holds one line; the rest is room for tests holding several.
constexpr int kCapacity = 16;
constexpr std::size_t kPathRoom = 256;
constexpr int kNoEntry = -2;
// Where the lock files of this system live, in the order looked at.
constexpr const char* kLockDirs[] = {"/run/lock", "/var/lock"};

struct Entry {
  int fd;
  char lockFile[kPathRoom];  // empty: no lock file was made
  volatile std::sig_atomic_t held;
};

Entry table[kCapacity];

// LCK.. and the device's name below /dev, '/' made '_' (pts/3: pts_3), so
// that /dev/pts/3 and /dev/tty3 never share a lock file.
std::string LockFileName(const char* path) {
  char* real = ::realpath(path, nullptr);
  std::string name = real ? real : path;
  std::free(real);
  if (name.rfind("/dev/", 0) == 0) {
    name.erase(0, 5);
  } else {
    name.erase(0, name.rfind('/') + 1);
  }
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  for (const char* dir : kLockDirs) {
    if (::access(dir, W_OK) == 0) return std::string(dir) + "/LCK.." + name;
  }
  return "";
}

bool Alive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// Whether process `pid` has the device open: a lock file whose process
// lives but does not (its PID reused since, by a process that never had
// the line) is stale too. Where the process's descriptors cannot be read,
// it counts as holding the line.
bool HoldsDevice(int pid, const char* path) {
  char* real = ::realpath(path, nullptr);
  if (!real) return true;
  const std::string device = real;
  std::free(real);
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(fds.c_str());
  if (!dir) return true;
  bool holds = false;
  while (const dirent* entry = ::readdir(dir)) {
    char target[kPathRoom];
    const std::string link = fds + "/" + entry->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (device == target) {
      holds = true;
      break;
    }
  }
  ::closedir(dir);
  return holds;
}

// The PID a lock file holds (ten ASCII digits, or the older binary int), 0
// when it cannot be read.
int ReadPid(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[32] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n == static_cast<ssize_t>(sizeof(int))) {
    int pid = 0;
    std::memcpy(&pid, text, sizeof pid);
    return pid;
  }
  return n > 0 ? static_cast<int>(std::strtol(text, nullptr, 10)) : 0;
}

// The live process a lock file names that has the device open, else 0.
int Holder(const std::string& file, const char* path) {
  const int pid = ReadPid(file);
  return pid != ::getpid() && Alive(pid) && HoldsDevice(pid, path) ? pid : 0;
}

// Makes the lock file for this process; a stale one is removed first.
// False with *holder when a live process has it.
bool MakeLockFile(const std::string& file, const char* path, int* holder) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      char text[16];
      const int n = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
      const bool written = ::write(fd, text, static_cast<std::size_t>(n)) == n;
      ::close(fd);
      if (!written) ::unlink(file.c_str());
      return true;
    }
    if (errno != EEXIST) return true;  // the directory does not take it: the flag and flock hold
    const int pid = Holder(file, path);
    if (pid != 0) {
      *holder = pid;
      return false;
    }
    ::unlink(file.c_str());
  }
  return true;
}

void Release(Entry& e) {
  e.held = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  ::ioctl(e.fd, TIOCNXCL);
  if (e.lockFile[0] != '\0') ::unlink(e.lockFile);
}

}  // namespace

int LockLine(int fd, const char* path, int* holder) {
  *holder = 0;
  // /dev/tty is each process's own controlling terminal under one name:
  // it is locked by no one, as the process's stdin is not.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(5, 0)) {
    return kNoEntry;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    *holder = LineLockHolder(path);
    return -1;
  }
  int index = 0;
  while (index < kCapacity && table[index].held) ++index;
  // No room to remember the lock: flock alone holds it, and goes with the
  // descriptor.
  if (index == kCapacity) return kNoEntry;
  std::string file = LockFileName(path);
  if (file.size() >= kPathRoom) file.clear();
  if (!file.empty() && !MakeLockFile(file, path, holder)) {
    ::flock(fd, LOCK_UN);
    return -1;
  }
  Entry& e = table[index];
  e.fd = fd;
  std::snprintf(e.lockFile, sizeof e.lockFile, "%s", file.c_str());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  e.held = 1;
  ::ioctl(fd, TIOCEXCL);
  return index;
}

int LineLockHolder(const char* path) {
  const std::string file = LockFileName(path);
  return file.empty() ? 0 : Holder(file, path);
}

void UnlockLine(int entry) {
  if (entry < 0 || entry >= kCapacity || !table[entry].held) return;
  Release(table[entry]);
}

void RemoveLineLocks() {
  for (Entry& e : table) {
    if (e.held) Release(e);
  }
}

}  // namespace win
