// LEMCMN32.DLL's exports as a caller links them: C linkage and the C
// calling convention, each at its ordinal of lemcmn32.def: 21 to 25 by
// ordinal only, ours (26) also by name. The library's own code calls them
// through namespace lemcmn (progress.h), whose Windows form forwards here
// (host/imports/win32/progress_imports.cpp).
#pragma once
#include <windows.h>

#include <cstdint>

extern "C" {
HANDLE LemCmnOpen(HWND owner, const char* caption, const char* file, const char* protocol,
                  DWORD done, DWORD size, UINT cancelMsg);                           // 21
int LemCmnUpdate(HANDLE display, DWORD done, DWORD sizeOrUnchanged, int, int, int);  // 22
int LemCmnClose(HANDLE display);                                                     // 23
int LemCmnNewFile(HANDLE display, const char* caption, const char* file, const char* protocol,
                  DWORD done, DWORD size);      // 24
int LemCmnAdvance(HANDLE display, LONG count);  // 25
int LemCmnBatch(HANDLE display, DWORD filesBefore, DWORD filesTotal, std::int64_t bytesBefore,
                std::int64_t bytesTotal);  // 26
}
