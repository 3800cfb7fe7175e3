// KUPDLL32.DLL's exports as a caller links them: C linkage, each at its
// ordinal of kupdll32.def, reached by ordinal only. All use the C calling
// convention but 165, the dialog default procedure, which is called where
// a window procedure is and so has the system's. The framework calls them
// through namespace kupdll (base.h), whose Windows form forwards here
// (host/imports/win32/base_imports.cpp).
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "host/base/base.h"

extern "C" {
HANDLE KupDllCreateHeap(DWORD options, DWORD flags);              // 2
void* KupDllHeapAllocate(HANDLE heap, std::size_t size);          // 4
int KupDllHeapRelease(HANDLE heap, void* block);                  // 5
std::size_t KupDllHeapBlockSize(HANDLE heap, const void* block);  // 18
kupdll::AppRecord* KupDllGetAppRecord(void);                      // 151
void KupDllEndAppLoop(void);                                      // 152
HINSTANCE KupDllBaseModule(void);                                 // 153
KupDpmClass* KupDllCreateClassRecord(const KupDpmMsgEntry* map, const char* className, WNDPROC hook,
                                     WNDPROC defaultProc, HANDLE heap);  // 154
void KupDllFreeClassRecord(KupDpmClass* cls);                            // 156
KupDpmHandler KupDllFindHandler(UINT uMsg, WPARAM wParam, LPARAM lParam,
                                const KupDpmClass* cls);  // 157
void KupDllTranslateAndDispatch(const MSG* msg, kupdll::AppRecord* app,
                                std::intptr_t argument);  // 162
LRESULT CALLBACK KupDllDialogDefaultProc(HWND hWnd, UINT uMsg, WPARAM wParam,
                                         LPARAM lParam);  // 165
UINT KupDllModalEndMessage(void);                         // 168
void KupDllPostModalEnd(INT_PTR result);                  // 169
INT_PTR KupDllRunDialog(HINSTANCE module, const char* templateName, HWND owner, DLGPROC proc,
                        LPARAM param);  // 180
HWND KupDllCreateModelessDialog(HINSTANCE module, const char* templateName, HWND owner,
                                DLGPROC proc, LPARAM param);              // 181
int KupDllShownWithoutFrame(HINSTANCE module, const char* templateName);  // 197
const char* KupDllModuleString(UINT stringId, HINSTANCE module);          // 461
const char* KupDllDefaultReceiveDir(void);                                // 470
void KupDllPrepareDialog(HWND hWnd);                                      // 498
void KupDllBeginMessageBox(void);                                         // 700
void KupDllEndMessageBox(void);                                           // 701
}
