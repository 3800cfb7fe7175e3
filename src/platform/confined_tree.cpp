// A confined tree: the receive directory of a transfer that recreates the
// sender's subdirectories. Every path inside it is reached from the
// directory's own descriptor one component at a time with O_NOFOLLOW (and
// O_DIRECTORY for the directories), so a link put anywhere below it, even
// between our check and our open, fails the call instead of leading
// outside; creating, renaming and removing go through the *at calls from
// the descriptor of the last directory. Paths outside the tree keep the
// plain calls.
#include "platform/confined_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/win.h"

namespace win {
namespace {

struct Tree {
  int fd = -1;
  std::string prefix;  // the directory as given, ending with its separator
};

Tree& T() {
  static Tree tree;
  return tree;
}

bool Unsafe(const std::string& component) {
  return component.empty() || component == "." || component == "..";
}

// Opens the directory `name` below `at` without following a link.
int OpenDirBelow(int at, const std::string& name, bool create) {
  int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create) {
    if (::mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0 && (errno == ENOTDIR || errno == ELOOP)) {
    // A link opened with both flags fails with either, by kernel.
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      errno = ELOOP;
    }
  }
  return fd;
}

// Walks `rest` (components joined by '/') from the tree's descriptor to the
// directory of its last component, making missing directories on the way
// where asked.
bool Walk(const char* rest, bool create, FilePlace* place) {
  place->dirFd = T().fd;
  place->ownsFd = false;
  place->confined = true;
  const char* start = rest;
  for (const char* slash = std::strchr(start, '/'); slash != nullptr;
       slash = std::strchr(start, '/')) {
    const std::string component(start, static_cast<std::size_t>(slash - start));
    if (Unsafe(component)) {
      errno = EACCES;
      return false;
    }
    const int fd = OpenDirBelow(place->dirFd, component, create);
    if (fd < 0) return false;
    if (place->ownsFd) ::close(place->dirFd);
    place->dirFd = fd;
    place->ownsFd = true;
    start = slash + 1;
  }
  place->leaf = start;
  if (Unsafe(place->leaf)) {
    errno = EACCES;
    return false;
  }
  return true;
}

const char* InsideTree(const char* path) {
  const Tree& t = T();
  if (t.fd < 0 || std::strncmp(path, t.prefix.c_str(), t.prefix.size()) != 0) return nullptr;
  return path + t.prefix.size();
}

}  // namespace

FilePlace::~FilePlace() {
  if (ownsFd) ::close(dirFd);
}

bool FindPlace(const char* path, FilePlace* place) {
  const char* rest = InsideTree(path);
  if (rest == nullptr) {
    place->dirFd = AT_FDCWD;
    place->leaf = path;
    return true;
  }
  return Walk(rest, false, place);
}

BOOL ConfineFiles(const char* dir) {
  Tree& t = T();
  if (dir != nullptr && dir[0] != '\0' && t.fd >= 0 && t.prefix == dir) return TRUE;
  if (t.fd >= 0) ::close(t.fd);
  t.fd = -1;
  t.prefix.clear();
  if (dir == nullptr || dir[0] == '\0') return TRUE;
  t.fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (t.fd < 0) return FALSE;
  t.prefix = dir;
  return TRUE;
}

int MakeParentDirectories(const char* path) {
  const char* rest = InsideTree(path);
  if (rest == nullptr) return EXDEV;
  FilePlace place;
  if (!Walk(rest, true, &place)) return errno;
  // The leaf itself: a link there is never followed either.
  struct stat st {};
  if (::fstatat(place.dirFd, place.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode)) {
    return ELOOP;
  }
  return 0;
}

BOOL MoveFileExA(const char* from, const char* to, DWORD) {
  FilePlace a;
  FilePlace b;
  if (!FindPlace(from, &a) || !FindPlace(to, &b)) return FALSE;
  return ::renameat(a.dirFd, a.leaf.c_str(), b.dirFd, b.leaf.c_str()) == 0 ? TRUE : FALSE;
}

}  // namespace win
