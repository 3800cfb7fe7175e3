// The entry points and what they share.
#pragma once

#include "platform/win.h"
#include "session/services.h"

extern "C" {
int TavZmdZMODEM_R(win::HWND hWndParent, const char* lpszDir, int nZOption, int fAutoChk);
int TavZmdZMODEM_S(win::HWND hWndParent, const char* lpszDir);
int TavZmdXR_SUM(win::HWND hWndParent, const char* lpszDir, int nXOption);
int TavZmdXR_CRC(win::HWND hWndParent, const char* lpszDir, int nXOption);
int TavZmdXR_1K(win::HWND hWndParent, const char* lpszDir, int nXOption);
int TavZmdXS_SUM(win::HWND hWndParent, const char* lpszDir, int ignored);
int TavZmdXS_CRC(win::HWND hWndParent, const char* lpszDir, int ignored);
int TavZmdXS_1K(win::HWND hWndParent, const char* lpszDir, int ignored);
unsigned TvaZmdSetDumMes(unsigned nMsg);
int WEP(int ignored);
int TavZmdZMODEM_SBatch(win::HWND hWndParent, const char* const* paths, int count);
int TavZmdYR(win::HWND hWndParent, const char* lpszDir, int nZOption);
int TavZmdYR_G(win::HWND hWndParent, const char* lpszDir, int nZOption);
int TavZmdYS(win::HWND hWndParent, const char* const* paths, int count);
}

// The receive directory of the record, settled with its separator.
void TavZmdSettleDir(const char* lpszDir);
// The auto-start check: 1 when the peer's sender opened a ZMODEM session.
int TavZmdAutoCheck(win::HWND hWndParent);
// Fills in the table through which the layers below reach this one; every
// entry point calls it before it makes a transfer window.
void TavZmdInstallUpcalls();
