// The base library (namespace kupdll): the other half of the KupDpm
// framework. It keeps the class records with their message maps, the
// application record, the dialog manager's services, the private heap, the
// string services and the message-box brackets. The framework reaches it by
// ordinal; each function names its ordinal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/base/msg_map.h"
#include "platform/win.h"

// The class record: made when a class is registered through the framework,
// shared by every window of the class.
struct KupDpmClass {
  char szClassName[256];     // a Win32 class name is at most 256 characters with its NUL
  win::WNDPROC lpfnHook;     // the class's own window procedure, or none
  win::WNDPROC lpfnDefault;  // DefWindowProcA, or the dialog default procedure
  void* lpCreateParam;       // the next window's parameter, handed over once
  win::DWORD dwCreateFlags;  // added to the next dialog's flags, handed over once
  int fModeless;             // 1: the next dialog joins the modeless list, once
  const KupDpmMsgEntry* lpMap;
  win::HHEAP heap;  // the heap the record came from
};

namespace kupdll {

// ---- class records and maps ---------------------------------------------------
// base library, ordinal 154: a new class record, none when memory fails.
KupDpmClass* CreateClassRecord(const KupDpmMsgEntry* map, const char* className, win::WNDPROC hook,
                               win::WNDPROC defaultProc, win::HHEAP heap);
// base library, ordinal 156
void FreeClassRecord(KupDpmClass* cls);
// base library, ordinal 157: the handler of the first map entry matching the
// message and wParam; 0 without a class record (none or the 0xFFFFFFFF mark).
KupDpmHandler FindHandler(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam,
                          const KupDpmClass* cls);

// ---- application record ---------------------------------------------------------
// Lists of 64 modeless dialogs and 32 accelerator entries: as many as the
// terminal program ever opens at once, with room to spare.
constexpr int kMaxModeless = 64;
constexpr int kMaxAccel = 32;
struct AccelEntry {
  win::HWND hWnd;
  win::HACCEL hAccel;
};
struct AppRecord {
  const char* szText;  // none: empty
  int nModeless;
  win::HWND hModeless[kMaxModeless];
  int nAccel;
  AccelEntry accel[kMaxAccel];
};
// base library, ordinal 151: the running application's record. This process
// is always the running application, so there always is one.
AppRecord* GetAppRecord();
// base library, ordinal 152: ends the main loop's use of the record; the
// record holds nothing for the main loop here, so there is nothing to undo.
void EndAppLoop();
// base library, ordinal 162: translates and dispatches one message. There
// are no accelerator resources and no keyboard navigation of dialogs here,
// so translation and dispatch are the plain ones.
void TranslateAndDispatch(const win::MSG* msg, AppRecord* app, std::intptr_t argument);
// base library, ordinal 168: the thread message that ends a framework modal loop.
win::UINT ModalEndMessage();
// base library, ordinal 169: posts that message with the result as wParam.
void PostModalEnd(win::INT_PTR result);

// ---- dialog manager -----------------------------------------------------------------
// base library, ordinal 165: the default procedure of framework dialogs.
win::LRESULT CALLBACK DialogDefaultProc(win::HWND hWnd, win::UINT uMsg, win::WPARAM wParam,
                                        win::LPARAM lParam);
// base library, ordinal 180: runs a modal dialog, returns its result.
win::INT_PTR RunDialog(win::HINSTANCE module, const char* templateName, win::HWND owner,
                       win::DLGPROC proc, win::LPARAM param);
// base library, ordinal 181: creates a modeless dialog, returns its window.
win::HWND CreateModelessDialog(win::HINSTANCE module, const char* templateName, win::HWND owner,
                               win::DLGPROC proc, win::LPARAM param);
// base library, ordinal 197: 0 when the template is to be shown in a frame
// window. No frame windows are made here: always non-zero.
int ShownWithoutFrame(win::HINSTANCE module, const char* templateName);
// base library, ordinal 498: prepares a dialog at WM_INITDIALOG. The base
// library keeps nothing per dialog here, so there is nothing to prepare.
void PrepareDialog(win::HWND hWnd);

// ---- private heap -------------------------------------------------------------------
// base library, ordinal 2: a new heap (flags: the low 16 bits), none when memory fails.
win::HHEAP CreateHeap(win::DWORD options, win::DWORD flags);
// base library, ordinal 4: a block of size bytes, not zeroed; none when memory fails.
void* HeapAllocate(win::HHEAP heap, std::size_t size);
// base library, ordinal 5: 1 when freed, 0 for none or a foreign block.
int HeapRelease(win::HHEAP heap, void* block);
// base library, ordinal 18: the size the block was allocated with.
std::size_t HeapBlockSize(win::HHEAP heap, const void* block);
// Blocks of the heap not yet freed (tests use it to find leaks).
std::size_t HeapLiveBlocks(win::HHEAP heap);

// ---- strings, message boxes, directory ------------------------------------------------
// base library, ordinal 153: the base library's own module (its resources
// hold no strings of the library's).
win::HINSTANCE BaseModule();
// base library, ordinal 461: the text of a string of the module, "" when it
// has none. The text stays valid for the process's lifetime.
const char* ModuleString(win::UINT stringId, win::HINSTANCE module);
// base library, ordinals 700 and 701: bracket every message box.
void BeginMessageBox();
void EndMessageBox();
// Message boxes open right now (tests look at the brackets with it).
int OpenMessageBoxes();
// base library, ordinal 470: the default receive directory, the current
// working directory ("" when it cannot be had). The text is the base
// library's and stays valid until the next call.
const char* DefaultReceiveDir();

}  // namespace kupdll
