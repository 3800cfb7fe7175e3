// Names with directories, both ways.
//
// A send announces a path below the tree the user named ("proj/a/f" for
// proj's file a/f): the caller marks where that part begins with "/./",
// which leaves the local path as it is. A receive with directories takes
// the sender's path only when every component is a plain name: nothing
// absolute, no drive or backslash form, no empty, "." or ".." component,
// no control byte. Its directories are then made below the receive
// directory, which the file calls from then on reach only through its own
// descriptor without following any link (win::ConfineFiles), so a link in
// the tree, there before or put there during the transfer, cannot take a
// write outside.
#include "session/tree_names.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "session/incoming_file.h"
#include "session/services.h"

namespace {

bool PlainComponent(const char* start, const char* end) {
  const auto size = end - start;
  if (size == 0 || size > kMaxNameLength) return false;
  return !(size == 1 && start[0] == '.') && !(size == 2 && start[0] == '.' && start[1] == '.');
}

// Each component between the separators a plain name.
bool CleanRelative(const char* path, char separator) {
  const char* start = path;
  for (const char* p = path;; ++p) {
    if (*p != separator && *p != '\0') continue;
    if (!PlainComponent(start, p)) return false;
    if (*p == '\0') return true;
    start = p + 1;
  }
}

const char* LastComponent(const char* path) {
  const char* slash = win::LastPathSeparator(path);
  return slash ? slash + 1 : path;
}

// Where the announced part of `path` begins: after the last "/./" (or
// "\.\" on Windows), or nullptr.
const char* TreePart(const char* path) {
  const char* found = nullptr;
  for (const char* p = path; p[0] != '\0'; ++p) {
    if (win::IsPathSeparator(p[0]) && p[1] == '.' && p[2] != '\0' && win::IsPathSeparator(p[2])) {
      found = p + 3;
    }
  }
  if (found == nullptr && path[0] == '.' && path[1] != '\0' && win::IsPathSeparator(path[1])) {
    found = path + 2;
  }
  return found;
}

}  // namespace

const char* TavZmdAnnouncedName(const char* path) {
  static char name[kPathSize];
  const char* tree = (TavZmdOptions() & TAVZMD_OPT_TREE_NAMES) != 0 ? TreePart(path) : nullptr;
  if (tree != nullptr && std::strlen(tree) < sizeof name) {
    std::strcpy(name, tree);
    for (char* p = name; *p; ++p) {
      if (win::IsPathSeparator(*p)) *p = '/';
    }
    if (CleanRelative(name, '/')) return name;
  }
  std::snprintf(name, sizeof name, "%s", LastComponent(path));
  return name;
}

int TavZmdOfferedName(const unsigned char* info, int length, char* out) {
  if ((TavZmdOptions() & TAVZMD_OPT_DIRS) == 0) {
    return TavZmdReduceName(info, length, out) == 1 ? TAVZMD_REASON_NONE
                                                    : TAVZMD_REASON_NAME_REFUSED;
  }
  out[0] = '\0';
  const void* nul = std::memchr(info, 0, static_cast<std::size_t>(length > 0 ? length : 0));
  if (nul == nullptr) return TAVZMD_REASON_NAME_REFUSED;
  const auto size = static_cast<const unsigned char*>(nul) - info;
  if (size == 0 || size > kMaxNameLength) return TAVZMD_REASON_NAME_REFUSED;
  const auto* name = reinterpret_cast<const char*>(info);
  for (int i = 0; i < size; ++i) {
    if (info[i] < 0x20 || info[i] == 0x7F) return TAVZMD_REASON_NAME_REFUSED;
  }
  const bool drive = size >= 2 && name[1] == ':' && std::isalpha(info[0]) != 0;
  if (name[0] == '/' || drive || std::memchr(name, '\\', static_cast<std::size_t>(size)) ||
      !CleanRelative(name, '/')) {
    return TAVZMD_REASON_PATH_UNSAFE;
  }
  std::memcpy(out, name, static_cast<std::size_t>(size) + 1);
  return TAVZMD_REASON_NONE;
}

int TavZmdMakeOfferedDirs() {
  if ((TavZmdOptions() & TAVZMD_OPT_DIRS) == 0) return TAVZMD_REASON_NONE;
  if (!win::ConfineFiles(TavZmdData.szDir)) return TAVZMD_REASON_NOT_WRITABLE;
  const int error = win::MakeParentDirectories(TavZmdData.szWorkPath);
  if (error == 0) return TAVZMD_REASON_NONE;
  return error == ELOOP ? TAVZMD_REASON_PATH_LINK : TAVZMD_REASON_NOT_WRITABLE;
}
