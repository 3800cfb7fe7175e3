// The room check: statvfs on the destination's directory.
#include "host/common/room_check.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <string>

#include "host/common/common.h"

namespace tavcmn {
namespace {

std::string DirectoryOf(const char* path) {
  struct stat st {};
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return path;
  const std::string p = path;
  const std::size_t slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

}  // namespace

bool RoomFor(const char* destinationPath, std::uint64_t bytes) {
  if (!destinationPath) return false;
  const std::string directory = *destinationPath ? DirectoryOf(destinationPath) : ".";
  struct statvfs fs {};
  if (statvfs(directory.c_str(), &fs) != 0) {
    // A directory that is not there can take nothing. Any other failure
    // only means the space cannot be measured: let the file be tried, and a
    // full disk then shows as a write error.
    return errno != ENOENT && errno != ENOTDIR;
  }
  const auto available = static_cast<unsigned __int128>(fs.f_bavail) * fs.f_frsize;
  return available >= bytes;
}

// common library, ordinal 1
int RoomCheck(const char* destinationPath, win::DWORD bytes) {
  return RoomFor(destinationPath, bytes) ? 1 : 0;
}

}  // namespace tavcmn
