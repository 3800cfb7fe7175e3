// The subset of the Win32 programming interface that the library is written
// against, implemented over poll(2), POSIX files and our own window table.
// Names follow Win32 so that the library reads like the code it replaces;
// where our behaviour differs, the declaration says so in one line.
#pragma once

#if defined(_WIN32)
// On Windows the library runs on the system's own API.
#include "platform/win32/win.h"
#else

// The calling convention of window and dialog procedures: the system's on
// Windows, none here.
#define CALLBACK

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// The window handle type lives outside the namespace so that the public C
// header can name the same type.
struct HWND__;

namespace win {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using BOOL = int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using ATOM = WORD;

// Opaque handles: never reused while live, 0 is never valid.
using HWND = ::HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;
struct HACCEL__;
using HACCEL = HACCEL__*;
using HANDLE = void*;
using HHEAP = HANDLE;

// An index into our file table, never a raw descriptor.
using HFILE = int;
constexpr HFILE HFILE_ERROR = -1;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, std::uintptr_t, DWORD);

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Resource names: small integers travel in the pointer, as in Win32.
inline const char* MAKEINTRESOURCEA(unsigned id) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id));
}
inline bool IS_INTRESOURCE(const char* name) {
  return reinterpret_cast<std::uintptr_t>(name) < 0x10000;
}
inline WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }

// ---- messages -------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYOPEN = 0x0013;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_USER = 0x0400;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// ---- window classes and windows -------------------------------------------
struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};

struct CREATESTRUCTA {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy, cx, y, x;
  LONG style;
  const char* lpszName;
  const char* lpszClass;
  DWORD dwExStyle;
};

struct POINT {
  LONG x, y;
};

struct MSG {
  HWND hwnd;  // 0 for a thread message
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
constexpr int GWL_HINSTANCE = -6;
constexpr int GWL_USERDATA = -21;

ATOM RegisterClassA(const WNDCLASSA* wc);
BOOL GetClassInfoA(HINSTANCE inst, const char* className, WNDCLASSA* out);
BOOL UnregisterClassA(const char* className, HINSTANCE inst);

// Sends WM_NCCREATE and WM_CREATE; a WM_CREATE result of -1 (or a WM_NCCREATE
// result of 0) destroys the window and returns 0.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x,
                     int y, int w, int h, HWND parent, HMENU menu, HINSTANCE inst, void* param);
// WM_DESTROY to the window then its children, then WM_NCDESTROY children
// first; timers and properties die with the window.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
HWND GetParent(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // returns whether it was disabled before
BOOL IsWindowEnabled(HWND hwnd);
// Only GWL_HINSTANCE is kept (truncated to 32 bits by the first form); other indexes give 0.
LONG GetWindowLongA(HWND hwnd, int index);
std::intptr_t GetWindowLongPtrA(HWND hwnd, int index);
BOOL SetPropA(HWND hwnd, const char* name, HANDLE data);
HANDLE GetPropA(HWND hwnd, const char* name);
HANDLE RemovePropA(HWND hwnd, const char* name);
// WM_NCCREATE returns TRUE, WM_CLOSE destroys the window; everything else returns 0.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// ---- messages and the loop -------------------------------------------------
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);     // FALSE for a dead window
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);  // synchronous
BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wp, LPARAM lp);
DWORD GetCurrentThreadId();
void PostQuitMessage(int exitCode);  // queued in order like any posted message
// A posted message; else a due timer as WM_TIMER; else the idle hooks' posts;
// else blocks in poll(2). Returns 0 for WM_QUIT. Filters are not supported
// (hwnd must be 0, the range 0..0). On a virtual clock with nothing left to
// wait for it calls FatalExit(3); if the hook returns, it returns 0 with
// WM_QUIT, wParam 3.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);  // nothing to translate here
LRESULT DispatchMessageA(const MSG* msg);

// Periods under 10 ms count as 10 ms, as the system's do. Without a window
// the id is ignored and a new one returned.
std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, std::uintptr_t id);
DWORD GetTickCount();  // milliseconds of the loop's clock

// ---- modules, strings, icons ----------------------------------------------
struct StringEntry {
  UINT id;
  const char* text;  // UTF-8
};
struct DialogItem {
  WORD id;
  const char* kind;  // "STATIC", "BUTTON", "EDIT"
  DWORD style;
  short x, y, cx, cy;
  const char* text;
};
struct DialogTemplate {
  UINT id;  // resource id
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  const char* className;  // 0: the system dialog class
  const char* title;
  WORD pointSize;
  const char* fontName;
  const DialogItem* items;
  std::size_t itemCount;
};
// Resource languages, as LANGIDs.
using LANGID = WORD;
constexpr LANGID kLangEnglishUs = 0x0409;
constexpr LANGID kLangJapanese = 0x0411;
// A module's tables in one language; `otherLanguage` chains the same
// resources in further languages.
struct ModuleResources {
  const StringEntry* strings;
  std::size_t stringCount;
  const DialogTemplate* dialogs;
  std::size_t dialogCount;
  LANGID language;
  const ModuleResources* otherLanguage;
};
// Strings and dialogs are taken in the thread's user-interface language
// where a module has them in it, else in the module's first tables; 0 (the
// start) always means the first tables. Returns the language set.
LANGID SetThreadUILanguage(LANGID language);
LANGID GetThreadUILanguage();
// Makes a module handle whose resources are the given tables (our stand-in
// for a loaded image). Handles stay valid for the process's lifetime.
HINSTANCE RegisterModule(const char* name, const ModuleResources* res);
const ModuleResources* GetModuleResources(HINSTANCE inst);

// Copies at most size-1 bytes and the NUL; returns the length copied, 0 when missing.
int LoadStringA(HINSTANCE inst, UINT id, char* buffer, int size);
inline const char* const IDI_APPLICATION = MAKEINTRESOURCEA(32512);
inline const char* const IDC_ARROW = MAKEINTRESOURCEA(32512);
HICON LoadIconA(HINSTANCE inst, const char* name);           // a distinct non-zero handle per name
HCURSOR LoadCursorA(HINSTANCE inst, const char* name);       // likewise
HACCEL LoadAcceleratorsA(HINSTANCE inst, const char* name);  // 0: no accelerator resources here

// ---- message boxes and dialogs (answered by the installed Ui) -------------
constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_TASKMODAL = 0x2000;
// Runs a nested message loop until the Ui has answered; no answer (0) counts as IDOK.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT flags);
BOOL MessageBeep(UINT type);  // counted, silent
int MessageBeepCount();       // beeps so far (tests)

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
struct OPENFILENAMEA {
  DWORD lStructSize;  // 76 on the system this library was written for
  HWND hwndOwner;
  HINSTANCE hInstance;
  const char* lpstrFilter;  // pairs of NUL-ended texts, ended by an empty text
  char* lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  char* lpstrFile;
  DWORD nMaxFile;
  char* lpstrFileTitle;
  DWORD nMaxFileTitle;
  const char* lpstrInitialDir;
  const char* lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  const char* lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  const char* lpTemplateName;
};
constexpr DWORD OPENFILENAME_SIZE_VERSION_400 = 76;
// Nested loop until the Ui answers; a chosen path that does not fit nMaxFile fails.
BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);

// The dialog manager: builds the dialog and its controls from the template,
// sends WM_INITDIALOG, delivers the Ui's chosen button as WM_COMMAND (no
// choice, 0, as WM_CLOSE) and ends at EndDialog. -1 when the template is
// missing. The modeless form gets its answer from a loop timer.
INT_PTR DialogBoxParamA(HINSTANCE inst, const char* templateName, HWND owner, DLGPROC proc,
                        LPARAM param);
HWND CreateDialogParamA(HINSTANCE inst, const char* templateName, HWND owner, DLGPROC proc,
                        LPARAM param);
BOOL EndDialog(HWND dlg,
               INT_PTR result);  // marks the result; the modal loop ends after the message
// Calls the dialog procedure; when it returns 0: WM_CLOSE ends the dialog
// with IDCANCEL, the rest goes to DefWindowProcA.
LRESULT DefDlgProcA(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
int GetDlgCtrlID(HWND hwnd);
HWND GetDlgItem(HWND dlg, int id);
int GetWindowTextA(HWND hwnd, char* buffer, int size);
// By integer id, given in the pointer or as the text "#id".
const DialogTemplate* FindDialogTemplate(HINSTANCE inst, const char* templateName);

// ---- files -----------------------------------------------------------------
struct OFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  WORD nErrCode;  // errno of a failed open
  WORD Reserved1, Reserved2;
  char szPathName[128];
};
constexpr UINT OF_READ = 0x0000;
constexpr UINT OF_WRITE = 0x0001;
constexpr UINT OF_READWRITE = 0x0002;
constexpr UINT OF_DELETE = 0x0200;
constexpr UINT OF_CREATE = 0x1000;
constexpr UINT OF_EXIST = 0x4000;
// OF_EXIST returns 1 when the file exists (and keeps nothing open), OF_DELETE
// 1 when it was removed; both HFILE_ERROR otherwise. OF_CREATE truncates and
// opens for writing even without OF_WRITE. Directories are refused.
HFILE OpenFile(const char* path, OFSTRUCT* of, UINT style);
UINT _lread(HFILE f, void* buffer, UINT count);         // (UINT)-1 on error
UINT _lwrite(HFILE f, const void* buffer, UINT count);  // (UINT)-1 on error
constexpr int FILE_BEGIN = 0;
constexpr int FILE_CURRENT = 1;
constexpr int FILE_END = 2;
LONG _llseek(HFILE f, LONG offset, int origin);  // -1 on error, and past 2 GiB - 1
// The 64-bit seek, for files past what _llseek can tell. As on the system,
// the handle of an HFILE is the HFILE itself: FileHandle(f).
struct LARGE_INTEGER {
  std::int64_t QuadPart;
};
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition,
                      DWORD moveMethod);  // FALSE on error
inline HANDLE FileHandle(HFILE f) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(f));
}
// 100-nanosecond intervals since 1601-01-01 (UTC).
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
// Only the last write time is kept here (creation and access: ignored on
// set, the write time on get). Setting it first hands held bytes to the
// file, so that a later close does not move it again.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* access, FILETIME* lastWrite);
// Ours: the file's type and permission bits as a Unix system keeps them
// (0100644 for a plain file readable by all); FALSE where there are none.
BOOL GetFileModeBits(HANDLE file, DWORD* mode);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access,
                 const FILETIME* lastWrite);
HFILE _lclose(HFILE f);  // 0 and -1 are harmless no-ops; returns 0 or HFILE_ERROR
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
// Always replaces an existing target (rename(2)), and sets errno on failure.
BOOL MoveFileExA(const char* from, const char* to, DWORD flags);
// Ours: from this call on, a path that starts with `dir` (ending with its
// separator) is reached by every file call here beneath dir's descriptor,
// one component at a time, following a symbolic link at none of them, so
// that nothing moved or swapped meanwhile can lead a write outside it; an
// empty, "." or ".." component fails the call. NULL or "" ends it. FALSE
// when `dir` cannot be opened.
BOOL ConfineFiles(const char* dir);
// Ours: makes the directories of `path` (its components before the last)
// that are missing, inside the confined tree. 0, or the system's reason:
// ELOOP where a component (the last one too) is a symbolic link, EXDEV for
// a path outside the tree.
int MakeParentDirectories(const char* path);
// Hands the bytes every open file still holds back to the system, so that
// whoever reads the file from outside sees them (tests; the exit paths).
void FlushOpenFiles();
int OpenFileCount();  // files open in the table (tests use it to find leaks)

// ---- paths -----------------------------------------------------------------
// The host's conventions: '/' ends a directory here, where the library's
// logic speaks of '\\'.
constexpr char kPathSeparator = '/';
inline bool IsPathSeparator(char c) { return c == '/'; }
// The character after the one at p (p itself at the end): paths here are
// bytes, and no byte of a multi-byte character is a separator.
inline const char* NextChar(const char* p) { return *p ? p + 1 : p; }
// The last separator of a path, or none: the file's name follows it.
inline const char* LastPathSeparator(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p; ++p) {
    if (IsPathSeparator(*p)) last = p;
  }
  return last;
}
// Whether the path's last character is a separator.
inline bool EndsWithPathSeparator(const char* path) {
  return *path && IsPathSeparator(path[std::strlen(path) - 1]);
}

// ---- process ---------------------------------------------------------------
// Ends the process through the installed hook (tests replace it).
void FatalExit(int code);
using FatalExitHook = void (*)(int code);
FatalExitHook SetFatalExitHook(FatalExitHook hook);

}  // namespace win

#endif  // _WIN32
