// The common library (namespace tavcmn): the two services used when a
// ZMODEM file arrives.
#pragma once

#include "platform/win.h"

namespace tavcmn {

// Ordinal 1. Takes the destination path (a drive number means nothing here)
// and measures the free space of its directory with statvfs: 0 when the
// bytes do not fit, non-zero when they do.
int RoomCheck(const char* destinationPath, win::DWORD bytes);

// Ordinal 3. Asks what to do with an existing file: 1 overwrite, 2 continue,
// 3 change the name, 4 cancel; owned by `owner`.
int AskExistingFile(win::HWND owner);

}  // namespace tavcmn
