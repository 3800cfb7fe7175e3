// The room check on Windows: the free space of a drive, by its number, as
// GetDiskFreeSpaceExA tells it.
#include <windows.h>

#include "host/common/win32/tavcmn32.h"

// common library, ordinal 1
extern "C" int TavCmnRoomCheck(int drive, DWORD bytes) {
  if (drive < 0 || drive > 26) return 0;
  char root[] = "A:\\";
  root[0] = static_cast<char>('A' + drive - 1);
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExA(drive == 0 ? nullptr : root, &available, nullptr, nullptr)) {
    // A drive that is not there can take nothing; any other failure only
    // means the space cannot be measured, and a full disk shows as a write error.
    const DWORD error = GetLastError();
    return error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
                   error == ERROR_INVALID_DRIVE
               ? 0
               : 1;
  }
  return available.QuadPart >= bytes ? 1 : 0;
}
