// Entry points and the services every engine shares.
#pragma once

#include "api/tavzmd_data.h"
#include "platform/win.h"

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
}

// The library's module handle, made at process attach.
win::HINSTANCE TavZmdModule();

void TavZmdSetDispText();
// The open (save 0) or save dialog on szFilePath, with the library's
// filter and title; 1 when a file was chosen. Nothing is opened.
int TavZmdFileDialog(int save, win::HWND owner, const char* initialDirectory);
int TavZmdSelectSendFile(win::HWND hWndParent, const char* lpszDir);
int TavZmdSelectRecvFile(win::HWND hWndParent, const char* lpszDir);
int TavZmdSendCode(int nCode);
void TavZmdSettleDir(const char* lpszDir);
int TavZmdAutoCheck(win::HWND hWndParent);
