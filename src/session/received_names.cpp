// Names of received files: the safe reduction of what the sender offers,
// and the backup name of a file that is kept before it is replaced.
//
// A received name is the peer's text and never a path of ours: only its
// last component is kept, and a component that could name something other
// than a plain file in the receive directory (empty, ".", "..") or that
// holds control characters (a terminal or a log would show them) is refused.
#include <cstdio>
#include <cstring>

#include "session/incoming_file.h"

namespace {

const unsigned char* NextCharOfName(const unsigned char* p) {
  return reinterpret_cast<const unsigned char*>(win::NextChar(reinterpret_cast<const char*>(p)));
}

}  // namespace

int TavZmdReduceName(const unsigned char* info, int length, char* out) {
  out[0] = '\0';
  const void* nul = std::memchr(info, 0, static_cast<std::size_t>(length > 0 ? length : 0));
  if (nul == nullptr) return 0;
  const auto* end = static_cast<const unsigned char*>(nul);
  const unsigned char* start = info;
  // By characters: a double-byte character may end in the byte of '\\'.
  for (const unsigned char* p = info; p < end; p = NextCharOfName(p)) {
    if (*p == '/' || *p == '\\') start = p + 1;
  }
  const auto size = static_cast<int>(end - start);
  if (size == 0 || size > kMaxNameLength) return 0;
  for (const unsigned char* p = start; p < end; ++p) {
    if (*p < 0x20 || *p == 0x7F) return 0;
  }
  if ((size == 1 && start[0] == '.') || (size == 2 && start[0] == '.' && start[1] == '.')) {
    return 0;
  }
  std::memcpy(out, start, static_cast<std::size_t>(size));
  out[size] = '\0';
  return 1;
}

int TavZmdBackupName(const char* path, char* out, int size, int number) {
  const char* slash = win::LastPathSeparator(path);
  const char* name = slash ? slash + 1 : path;
  std::size_t keep = std::strlen(path);
  char suffix[24];
  if (number > 0) {
    // The numbered backups keep the whole name: a.bin and a.txt share the
    // stem, and their second backups must not.
    std::snprintf(suffix, sizeof suffix, ".%d.BAK", number);
  } else {
    std::strcpy(suffix, ".BAK");
    // The name's first character is never the cut: a leading '.' follows nothing.
    for (const char* p = name[0] ? name + 1 : name; *p; ++p) {
      if (*p == '.' && p[-1] != '.') {
        keep = static_cast<std::size_t>(p - path);
        break;
      }
    }
  }
  const std::size_t suffixSize = std::strlen(suffix) + 1;
  const auto nameOffset = static_cast<std::size_t>(name - path);
  keep = nameOffset + TavZmdDerivedNameKeep(name, keep - nameOffset, suffixSize - 1);
  if (keep + suffixSize > static_cast<std::size_t>(size)) return 0;
  std::memcpy(out, path, keep);
  out[keep] = '\0';
  std::strcat(out, suffix);
  return 1;
}

std::size_t TavZmdDerivedNameKeep(const char* name, std::size_t length, std::size_t suffix) {
  const auto room = static_cast<std::size_t>(kMaxNameLength);
  if (length + suffix <= room) return length;
  std::size_t keep = suffix < room ? room - suffix : 0;
  // Back to the first byte of a character: continuation bytes are 10xxxxxx.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return keep;
}
