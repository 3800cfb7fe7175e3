// TAVCMN32.DLL's exports as a caller links them: C linkage and the C
// calling convention, at the ordinals of tavcmn32.def, reached by ordinal
// only. The transfer library calls them through namespace tavcmn, whose
// Windows form forwards here (host/imports/win32/common_imports.cpp).
#pragma once
#include <windows.h>

extern "C" {
// 1: whether `bytes` fit in the free space of a drive (1 for A:, 2 for B:
// and so on; 0 for the current drive): 0 when they do not, non-zero when
// they do or the space cannot be measured.
int TavCmnRoomCheck(int drive, DWORD bytes);
// 3: asks what becomes of an arriving file whose name exists, in a dialog
// owned by `owner`: 1 overwrite, 2 continue, 3 change the name, 4 cancel
// the reception of this file.
int TavCmnAskExistingFile(HWND owner);
}
