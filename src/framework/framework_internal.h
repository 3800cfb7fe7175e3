// What the framework's files share and nobody else uses: the per-window
// record, the creation hand-over, the allocation countdown and the
// formatting rule of the message boxes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/kupdpm.h"
#include "host/base/base.h"
#include "platform/win.h"

// dwFlags of the per-window record.
constexpr win::DWORD KUPDPM_WF_DIALOG = 0x80000000u;    // window of the dialog class "KupDlg"
constexpr win::DWORD KUPDPM_WF_FRAMED = 0x40000000u;    // the dialog's parent is its frame
constexpr win::DWORD KUPDPM_WF_ENDING = 0x00010000u;    // the dialog is being ended
constexpr win::DWORD KUPDPM_WF_ACCEL = 0x00000002u;     // has an accelerator entry
constexpr win::DWORD KUPDPM_WF_MODELESS = 0x00000001u;  // in the modeless-dialog list

// The mark of a window created without a class record, and the value a
// field reads as for a window without a record.
inline KupDpmClass* const kKupDpmNoClass =
    reinterpret_cast<KupDpmClass*>(~static_cast<std::uintptr_t>(0));
constexpr win::DWORD kKupDpmNoRecord = 0xFFFFFFFFu;

// The per-window record, kept in the window property "_KupDpm_".
struct KupDpmWndData {
  KupDpmClass* lpClass;  // 0 until the first message; kKupDpmNoClass without one
  win::DWORD dwFlags;
  void* lpParam;
  void* lpExtra;
};

// The class record of the window being created right now.
extern KupDpmClass* lpCreatingClass;
// Module handle of the framework; 0 before start-up.
extern win::HINSTANCE hKupDpmModule;
extern win::DLGPROC lpfnDialogProc;

// None when memory or SetPropA fails.
KupDpmWndData* KupDpmGetWndData(win::HWND hWnd);
void KupDpmFreeWndData(win::HWND hWnd);
// Flags of a window: kKupDpmNoRecord without a record.
win::DWORD KupDpmGetFlags(win::HWND hWnd);
// The message object from the private heap; none when memory fails.
KupDpmMsg* KupDpmCrackMsg(win::HWND hWnd, win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam);

// False once the countdown of KupDpmFailAllocationsAfter has run out.
bool KupDpmAllocationAllowed();

// Bytes of the buffer a message box's text is formatted in.
std::size_t KupDpmFormatBufferSize(std::size_t formatLength);
