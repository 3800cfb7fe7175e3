// Positions in a transfer's file, past 2 GiB.
#include "session/services.h"

// Moves the position by a 64-bit offset and returns the place reached, or -1 when the move fails.
std::int64_t TavZmdFileSeek(win::HFILE file, std::int64_t offset, int origin) {
  win::LARGE_INTEGER reached{};
  const win::BOOL moved = win::SetFilePointerEx(win::FileHandle(file), win::LARGE_INTEGER{offset},
                                                &reached, static_cast<win::DWORD>(origin));
  return moved ? reached.QuadPart : -1;
}
