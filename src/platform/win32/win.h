// The Win32 subset the library is written against, on Windows: the system's
// own functions and types, brought into namespace win under the names the
// engines use. The system headers give many constants as macros, which
// cannot stand after "win::"; those are replaced here by constants of the
// same names and values. A back-end that includes <windows.h> itself does so
// before this header.
#pragma once

// clang-format off
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <commdlg.h>
// clang-format on

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#undef TRUE
#undef FALSE
#undef CW_USEDEFAULT
#undef GWL_HINSTANCE
#undef HFILE_ERROR
#undef IDOK
#undef IDCANCEL
#undef MAKEINTRESOURCEA
#undef LOWORD
#undef HIWORD
#undef IDC_ARROW
#undef IDI_APPLICATION
#undef MB_OK
#undef MB_OKCANCEL
#undef MB_ICONQUESTION
#undef MB_ICONEXCLAMATION
#undef MB_ICONINFORMATION
#undef MB_TASKMODAL
#undef OFN_OVERWRITEPROMPT
#undef OFN_PATHMUSTEXIST
#undef OFN_FILEMUSTEXIST
#undef OPENFILENAME_SIZE_VERSION_400
#undef OF_READ
#undef OF_WRITE
#undef OF_READWRITE
#undef OF_DELETE
#undef OF_CREATE
#undef OF_EXIST
#undef FILE_BEGIN
#undef FILE_CURRENT
#undef FILE_END
#undef WS_POPUP
#undef WS_VISIBLE
#undef WS_CAPTION
#undef WS_CHILD
#undef WM_NULL
#undef WM_CREATE
#undef WM_DESTROY
#undef WM_CLOSE
#undef WM_QUERYOPEN
#undef WM_QUIT
#undef WM_NCCREATE
#undef WM_NCDESTROY
#undef WM_INITDIALOG
#undef WM_COMMAND
#undef WM_TIMER
#undef WM_USER
#undef GetWindowLongPtrA
#undef IS_INTRESOURCE
#undef MOVEFILE_REPLACE_EXISTING

namespace win {

using ::ATOM;
using ::BOOL;
using ::BYTE;
using ::DLGPROC;
using ::DWORD;
using ::HACCEL;
using ::HANDLE;
using ::HBRUSH;
using ::HCURSOR;
using ::HFILE;
using ::HICON;
using ::HINSTANCE;
using ::HMENU;
using ::HMODULE;
using ::HWND;
using ::INT_PTR;
using ::LANGID;
using ::LONG;
using ::LPARAM;
using ::LRESULT;
using ::TIMERPROC;
using ::UINT;
using ::WNDPROC;
using ::WORD;
using ::WPARAM;
using HHEAP = HANDLE;

using ::CREATESTRUCTA;
using ::FILETIME;
using ::MSG;
using ::OFSTRUCT;
using ::OPENFILENAMEA;
using ::POINT;
using ::WNDCLASSA;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr HFILE HFILE_ERROR = -1;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
constexpr int GWL_HINSTANCE = -6;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

inline const char* MAKEINTRESOURCEA(unsigned id) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id));
}
inline bool IS_INTRESOURCE(const char* name) {
  return reinterpret_cast<std::uintptr_t>(name) < 0x10000;
}
inline WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline const char* const IDI_APPLICATION = MAKEINTRESOURCEA(32512);
inline const char* const IDC_ARROW = MAKEINTRESOURCEA(32512);

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_QUERYOPEN = 0x0013;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_CHILD = 0x40000000u;

constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_TASKMODAL = 0x2000;

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OPENFILENAME_SIZE_VERSION_400 = 76;

constexpr UINT OF_READ = 0x0000;
constexpr UINT OF_WRITE = 0x0001;
constexpr UINT OF_READWRITE = 0x0002;
constexpr UINT OF_DELETE = 0x0200;
constexpr UINT OF_CREATE = 0x1000;
constexpr UINT OF_EXIST = 0x4000;
constexpr int FILE_BEGIN = 0;
constexpr int FILE_CURRENT = 1;
constexpr int FILE_END = 2;

// ---- windows, messages, timers ---------------------------------------------
using ::CallWindowProcA;
using ::CreateWindowExA;
using ::DefWindowProcA;
using ::DestroyWindow;
using ::DispatchMessageA;
using ::EnableWindow;
using ::GetClassInfoA;
using ::GetCurrentThreadId;
using ::GetMessageA;
using ::GetParent;
using ::GetPropA;
using ::GetTickCount;
using ::GetWindowLongA;
using ::IsWindow;
using ::IsWindowEnabled;
using ::KillTimer;
using ::PeekMessageA;
using ::PostMessageA;
using ::PostQuitMessage;
using ::PostThreadMessageA;
using ::RegisterClassA;
using ::RemovePropA;
using ::SendMessageA;
using ::SetPropA;
using ::SetTimer;
using ::TranslateMessage;
using ::UnregisterClassA;
// On 32-bit Windows the pointer-sized form is the 32-bit one.
inline std::intptr_t GetWindowLongPtrA(HWND hwnd, int index) { return GetWindowLongA(hwnd, index); }

// ---- modules, strings, message boxes, dialogs -------------------------------
using ::CreateDialogParamA;
using ::DefDlgProcA;
using ::DialogBoxParamA;
using ::EndDialog;
using ::GetDlgCtrlID;
using ::GetDlgItem;
using ::GetOpenFileNameA;
using ::GetSaveFileNameA;
using ::GetWindowTextA;
using ::LoadAcceleratorsA;
using ::LoadCursorA;
using ::LoadIconA;
using ::LoadStringA;
using ::MessageBeep;
using ::MessageBoxA;

// The resource tables the library keeps as data; on Windows the module's
// compiled resources carry the same texts and the tables only document
// them (a test compares the two).
struct StringEntry {
  UINT id;
  const char* text;  // UTF-8
};
struct DialogItem {
  WORD id;
  const char* kind;
  DWORD style;
  short x, y, cx, cy;
  const char* text;
};
struct DialogTemplate {
  UINT id;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  const char* className;
  const char* title;
  WORD pointSize;
  const char* fontName;
  const DialogItem* items;
  std::size_t itemCount;
};
struct ModuleResources {
  const StringEntry* strings;
  std::size_t stringCount;
  const DialogTemplate* dialogs;
  std::size_t dialogCount;
  LANGID language;
  const ModuleResources* otherLanguage;
};
constexpr LANGID kLangEnglishUs = 0x0409;
constexpr LANGID kLangJapanese = 0x0411;
using ::GetThreadUILanguage;
using ::SetThreadUILanguage;

// ---- files -------------------------------------------------------------------
using ::_lclose;
using ::_llseek;
using ::_lread;
// The system's form takes characters; the engines write bytes.
inline UINT _lwrite(HFILE f, const void* buffer, UINT count) {
  return ::_lwrite(f, static_cast<const char*>(buffer), count);
}
using ::GetFileTime;
// Ours: a Unix file's type and permission bits; a Windows file has none.
inline BOOL GetFileModeBits(HANDLE, DWORD*) { return FALSE; }
using ::OpenFile;
using ::SetFileTime;
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
// Sets errno on failure, as the C runtime's rename does, so that the reason
// reaches the outcome on either platform.
inline BOOL MoveFileExA(const char* from, const char* to, DWORD flags) {
  if (::MoveFileExA(from, to, flags)) return TRUE;
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return FALSE;
}
// Ours: the receive directory below which MakeParentDirectories makes a
// received name's directories. The system's own calls reach the files;
// no descriptor is held (the Linux build's confinement is not made here).
inline std::string& ConfinedDir() {
  static std::string dir;
  return dir;
}
inline BOOL ConfineFiles(const char* dir) {
  ConfinedDir() = dir ? dir : "";
  return TRUE;
}
// 0, or EXDEV for a path outside the directory, EACCES where one could not be made.
inline int MakeParentDirectories(const char* path) {
  const std::string& dir = ConfinedDir();
  if (dir.empty() || std::strncmp(path, dir.c_str(), dir.size()) != 0) return EXDEV;
  for (const char* p = path + dir.size(); *p; ++p) {
    if (*p != '\\' && *p != '/') continue;
    const std::string sub(path, static_cast<std::size_t>(p - path));
    if (!::CreateDirectoryA(sub.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return EACCES;
    }
  }
  return 0;
}
// The handle of an HFILE is the HFILE itself, widened.
inline HANDLE FileHandle(HFILE f) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(f));
}
// The 64-bit position in the plain shape the engines build it in.
struct LARGE_INTEGER {
  std::int64_t QuadPart;
};
inline BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition,
                             DWORD moveMethod) {
  ::LARGE_INTEGER to{};
  to.QuadPart = distance.QuadPart;
  ::LARGE_INTEGER reached{};
  const BOOL moved = ::SetFilePointerEx(file, to, &reached, moveMethod);
  if (newPosition) newPosition->QuadPart = reached.QuadPart;
  return moved;
}

// ---- paths -------------------------------------------------------------------
// The system's conventions: a directory ends with '\\' (or a drive's ':');
// '/' separates as well. Paths are in the ANSI code page, where the second
// byte of a double-byte character may be '\\' (0x5C: in code page 932
// "\x95\x5C" is a kanji), so every walk over a path steps by characters.
constexpr char kPathSeparator = '\\';
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }
// The character after the one at p (p itself at the end).
inline const char* NextChar(const char* p) { return ::CharNextA(p); }
// The last separator of a path, or none: the file's name follows it.
inline const char* LastPathSeparator(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p; p = NextChar(p)) {
    if (IsPathSeparator(*p)) last = p;
  }
  return last;
}
// Whether the path's last character is a separator (not the second byte
// of a double-byte character).
inline bool EndsWithPathSeparator(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p; p = NextChar(p)) last = p;
  return last && last[1] == '\0' && IsPathSeparator(*last);
}

// ---- process -------------------------------------------------------------------
using ::FatalExit;

}  // namespace win
