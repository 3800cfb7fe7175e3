// The KupDpm window framework: message maps, class and window management,
// dialogs, the private heap, scratch blocks and message boxes.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/win.h"

struct KupDpmMsg;
struct KupDpmClass;

// A map handler: the message object and the window's parameter.
using KupDpmHandler = win::LRESULT (*)(KupDpmMsg* msg, void* lpParam);

struct KupDpmMsgEntry {
  std::uint32_t message;
  std::uint32_t wParamSelector;  // 0xFFFFFFFF any; 0xFFFF0000 | v: low word of wParam is v
  KupDpmHandler handler;
  std::uint32_t reserved;
};
constexpr std::uint32_t KUPDPM_ANY_WPARAM = 0xFFFFFFFFu;
constexpr std::uint32_t KupDpmWParam(std::uint32_t v) { return 0xFFFF0000u | (v & 0xFFFF); }

struct KupDpmAccessors;  // the message class: one decoder per accessor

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
KupDpmClass* KupDpmRegisterClass(const KupDpmMsgEntry* map, win::WNDCLASSA* description);
int KupDpmUnregisterClass(KupDpmClass* cls);
win::HWND KupDpmCreateWindow(KupDpmClass* cls, const char* title, win::DWORD style,
                             win::HWND parent, win::HMENU menu, void* param);
win::HWND KupDpmCreateWindowEx(win::DWORD exStyle, KupDpmClass* cls, const char* title,
                               win::DWORD style, win::HWND parent, win::HMENU menu, void* param);

// ---- dialogs ----------------------------------------------------------------
win::INT_PTR KupDpmDialogBox(KupDpmClass* cls, const char* templateName, win::HWND owner,
                             void* param, win::DWORD flags);
win::INT_PTR KupDpmDialogBoxMap(const KupDpmMsgEntry* map, const char* templateName,
                                win::HWND owner, void* param, win::DWORD flags);
int KupDpmEndDialog(win::HWND dlg, win::INT_PTR result);

// ---- exported procedures ----------------------------------------------------
extern "C" win::LRESULT KupDpmWindowProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM);
extern "C" win::LRESULT KupDpmDialogWindowProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM);
extern "C" win::INT_PTR KupDpmDialogProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM);

// ---- private heap -----------------------------------------------------------
void* KupDpmAlloc(std::size_t size);
void* KupDpmCalloc(std::size_t count, std::size_t size);
void* KupDpmRealloc(void* block, std::size_t size);
void KupDpmFree(void* block);

// ---- message boxes ----------------------------------------------------------
int KupDpmSetMsgCaption(const char* text, win::HINSTANCE module);
int KupDpmLoadMsgCaption(win::UINT stringId, win::HINSTANCE module);
int KupDpmMsgBox(win::UINT flags, const char* format, ...);
int KupDpmMsgBoxId(win::UINT flags, win::UINT stringId, ...);
int KupDpmShowMsg(win::UINT flags, const char* text);

// Scratch blocks of one scope: each take links a block of size + 6 bytes at
// the head of the list; the scope's end frees them all, newest first.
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
    return static_cast<T*>(Take(count * sizeof(T)));
  }

 private:
  unsigned char* newest_ = nullptr;
};
