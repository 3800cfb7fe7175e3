// The room check on Windows: the free space of the destination's directory
// as GetDiskFreeSpaceExA tells it.
#include <windows.h>

#include <string>

#include "host/common/common.h"

namespace tavcmn {
namespace {

std::string DirectoryOf(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return path;
  const std::string p = path;
  const std::size_t slash = p.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  return p.substr(0, slash + 1);
}

}  // namespace

// common library, ordinal 1
int RoomCheck(const char* destinationPath, win::DWORD bytes) {
  if (!destinationPath) return 0;
  const std::string directory = *destinationPath ? DirectoryOf(destinationPath) : ".";
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExA(directory.c_str(), &available, nullptr, nullptr)) {
    // A directory that is not there can take nothing; any other failure only
    // means the space cannot be measured, and a full disk shows as a write error.
    const DWORD error = GetLastError();
    return error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? 0 : 1;
  }
  return available.QuadPart >= bytes ? 1 : 0;
}

}  // namespace tavcmn
