// The common library (namespace tavcmn): the room check for an arriving
// ZMODEM file. Its file-exists question runs the library's own dialog
// through the window framework, so it lives beside the transfer window.
#pragma once

#include "platform/win.h"

namespace tavcmn {

// Ordinal 1. Takes the destination path (a drive number means nothing here)
// and measures the free space of its directory with statvfs: 0 when the
// bytes do not fit, non-zero when they do.
int RoomCheck(const char* destinationPath, win::DWORD bytes);

}  // namespace tavcmn
