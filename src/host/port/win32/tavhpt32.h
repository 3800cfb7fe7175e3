// TAVHPT32.DLL's exports as a caller links them: C linkage and the C
// calling convention, each at its ordinal of tavhpt32.def. The numbered
// operations are reached by ordinal only; ours (37 and up) also by name.
// The library's own code calls them through namespace tavhpt (port.h),
// whose Windows form forwards here (host/imports/win32/port_imports.cpp).
#pragma once
#include <windows.h>

#include "host/port/port.h"

extern "C" {
int TavHptEndCall(DWORD* a, DWORD* b);                                          // 5
int TavHptSendBytes(const void* buffer, DWORD count);                           // 16
int TavHptReadBytes(void* buffer, DWORD count);                                 // 17
int TavHptReadByte(void);                                                       // 19
tavhpt::DCB* TavHptGetSettings(void);                                           // 21
int TavHptApplySettings(void);                                                  // 22
int TavHptStartTick(HWND window, DWORD id, int a, int b, int c, int d, int e);  // 26
int TavHptStopTick(HWND window, DWORD id);                                      // 27
HWND TavHptSetNotifyWindow(HWND window, int reserved);                          // 32
void TavHptSetTransferMode(DWORD mode);                                         // 33
int TavHptQueueSize(DWORD* count, int kind);                                    // 36
DWORD TavHptPeekBytes(const unsigned char** data);                              // 37
DWORD TavHptSkipBytes(DWORD count);                                             // 38
void TavHptHoldSends(int hold);                                                 // 39
DWORD TavHptDropUnsent(void);                                                   // 40
// For the caller (the terminal program): open "COM5" at a baud rate and
// make it the current port with `notify` as its notification window; 1 on
// success. Closing ends the I/O thread and the port.
int TavHptOpen(const char* name, DWORD baud, HWND notify);  // 41
void TavHptClose(void);                                     // 42
// Ours too, after the caller's open and close: an earlier session's bytes
// dropped before a receive's first word, and the bytes an auto-started
// receive took, kept and put back when it had no sender.
DWORD TavHptDropWaiting(void);   // 43
void TavHptKeepTaken(int keep);  // 44
void TavHptPutBackKept(void);    // 45
}
