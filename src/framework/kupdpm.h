// The KupDpm window framework: message maps, class and window management,
// dialogs, the private heap, scratch blocks and message boxes.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "host/base/msg_map.h"
#include "platform/win.h"

struct KupDpmClass;      // the class record (host/base/base.h)
struct KupDpmAccessors;  // the message class: one decoder per accessor (framework/kupdpm_msg.h)

struct KupDpmMsg {
  const KupDpmAccessors* accessors;
  win::HWND hWnd;
  win::UINT uMsg;
  win::WPARAM wParam;
  win::LPARAM lParam;
};

// ---- start-up and module ----------------------------------------------------
int KupDpmInit(win::HINSTANCE module);
win::HINSTANCE KupDpmGetInstance();

// ---- classes and windows ----------------------------------------------------
// Registers the description with the given procedure and extra bytes, unless
// a class of its name already exists for the module (then 1, nothing done).
int KupDpmRegisterWndClass(win::WNDCLASSA* description, win::WNDPROC proc, int extraBytes);
KupDpmClass* KupDpmRegisterClass(const KupDpmMsgEntry* map, win::WNDCLASSA* description);
int KupDpmUnregisterClass(KupDpmClass* cls);
// Class records of dialog classes: the default class "KupDlg" when the
// description is none (registered once per module), else the description's.
KupDpmClass* KupDpmRegisterDialogClass(const KupDpmMsgEntry* map, win::WNDCLASSA* description);
KupDpmClass* KupDpmRegisterDialogClassProc(const KupDpmMsgEntry* map, win::WNDPROC hook);
win::WNDCLASSA* KupDpmDefaultDialogClass(win::WNDCLASSA* description);
int KupDpmGetDialogClass(win::WNDCLASSA* description);
win::HWND KupDpmCreateWindow(KupDpmClass* cls, const char* title, win::DWORD style,
                             win::HWND parent, win::HMENU menu, void* param);
win::HWND KupDpmCreateWindowEx(win::DWORD exStyle, KupDpmClass* cls, const char* title,
                               win::DWORD style, win::HWND parent, win::HMENU menu, void* param);
int KupDpmSetCreateParam(KupDpmClass* cls, void* param);
win::LRESULT KupDpmDefProc(win::HWND hWnd, win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam);
void* KupDpmAllocExtra(win::HWND hWnd, std::size_t size);
void* KupDpmGetExtra(win::HWND hWnd);
void KupDpmFreeExtra(win::HWND hWnd);
bool KupDpmIsDialog(win::HWND hWnd);
bool KupDpmIsFramedDialog(win::HWND hWnd);
bool KupDpmIsModelessDialog(win::HWND hWnd);
win::HWND KupDpmGetFrame(win::HWND hWnd);

// ---- dialogs ----------------------------------------------------------------
// Flag of KupDpmDialogBox and KupDpmCreateDialog: a dialog in a frame window
// of its own. No frames are made here, so the flag is always dropped.
constexpr win::DWORD KUPDPM_FRAMED = 0x40000000u;
win::INT_PTR KupDpmDialogBox(KupDpmClass* cls, const char* templateName, win::HWND owner,
                             void* param, win::DWORD flags);
win::INT_PTR KupDpmDialogBoxMap(const KupDpmMsgEntry* map, const char* templateName,
                                win::HWND owner, void* param, win::DWORD flags);
win::HWND KupDpmCreateDialog(KupDpmClass* cls, const char* templateName, win::HWND owner,
                             void* param, win::DWORD flags);
int KupDpmEndDialog(win::HWND dlg, win::INT_PTR result);

// ---- message loops and the application record's lists ------------------------
int KupDpmMessageLoop(std::intptr_t argument);
win::INT_PTR KupDpmModalLoop(win::HWND owner, std::intptr_t argument);
int KupDpmAddModeless(win::HWND hWnd);
int KupDpmRemoveModeless(win::HWND hWnd);
int KupDpmAddAccel(win::HWND hWnd, win::HACCEL table);
int KupDpmLoadAccel(win::HWND hWnd, const char* tableName);
int KupDpmRemoveAccel(win::HWND hWnd);
const char* KupDpmGetAppText();

// ---- exported procedures ----------------------------------------------------
extern "C" win::LRESULT CALLBACK KupDpmWindowProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM);
extern "C" win::LRESULT CALLBACK KupDpmDialogWindowProc(win::HWND, win::UINT, win::WPARAM,
                                                        win::LPARAM);
extern "C" win::INT_PTR CALLBACK KupDpmDialogProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM);

// ---- private heap -----------------------------------------------------------
win::HHEAP KupDpmCreateHeap(win::DWORD flags);
win::HHEAP KupDpmGetHeap();
win::HHEAP KupDpmSetHeap(win::HHEAP heap);
void* KupDpmAlloc(std::size_t size);
void* KupDpmCalloc(std::size_t count, std::size_t size);
void* KupDpmRealloc(void* block, std::size_t size);
void KupDpmFree(void* block);
char* KupDpmStrDup(const char* text);
char* KupDpmStrDupEx(const char* text, std::size_t extra);

// ---- message boxes ----------------------------------------------------------
int KupDpmSetMsgCaption(const char* text, win::HINSTANCE module);
int KupDpmLoadMsgCaption(win::UINT stringId, win::HINSTANCE module);
int KupDpmMsgBox(win::UINT flags, const char* format, ...);
int KupDpmMsgBoxV(win::UINT flags, const char* format, va_list args);
int KupDpmMsgBoxId(win::UINT flags, win::UINT stringId, ...);
int KupDpmMsgBoxIdV(win::UINT flags, win::UINT stringId, va_list args);
int KupDpmShowMsg(win::UINT flags, const char* text);

// Scratch blocks of one scope: each take links a block of size + 6 bytes at
// the head of the list; the scope's end frees them all, newest first.
// A block's first 4 bytes link it to the block taken before it; a 64-bit
// address does not fit there, so the link is the index of that block in a
// table of live scratch blocks (temp_blocks.cpp). The caller's bytes start
// 4 bytes into the block and are therefore only 4-byte aligned.
class TempBlockList {
 public:
  TempBlockList() = default;
  ~TempBlockList();
  TempBlockList(const TempBlockList&) = delete;
  TempBlockList& operator=(const TempBlockList&) = delete;
  // None (nullptr) when memory fails.
  void* Take(std::size_t size);
  template <class T>
  T* TakeAs(std::size_t count) {
    static_assert(alignof(T) <= 4, "scratch blocks are 4-byte aligned");
    return static_cast<T*>(Take(count * sizeof(T)));
  }

 private:
  std::uint32_t newest_ = 0xFFFFFFFFu;  // table index of the newest block; all ones: none
};
