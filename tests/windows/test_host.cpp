// The test host under Wine: a terminal program's side of the DLL. It has a
// window of its own and calls the entry points by ordinal through
// GetProcAddress, as a terminal program does.
//
//   test_host resources          the compiled resources and the ordinals
//                                against the library's own tables, and
//                                TvaZmdSetDumMes (ordinal 9)
//   test_host recv COMn DIR [CHOICE]
//                                ZMODEM receive into DIR; CHOICE answers the
//                                file-exists dialog (overwrite, skip) or
//                                presses Cancel in the progress window (cancel)
//   test_host send COMn FILE     ZMODEM send of FILE (answers the open dialog)
//   test_host xrecv COMn FILE    XMODEM-1K receive into FILE (answers the save dialog);
//                                xrecv-sum, xrecv-crc: the 128-byte forms
//   test_host xsend COMn FILE    XMODEM-1K send of FILE (answers the open dialog);
//                                xsend-sum, xsend-crc: the 128-byte forms
//   test_host common             the common library's room check by drive number
//
// A transfer exits 0 when the port's previous window (ours) receives the
// final notification (0x502, wParam 0) and the DLL's outcome record
// (ordinal 14) tells that a transfer has ended, 1 on any failure, with a
// line saying why. The record is what tells the end from the port's own
// notification of bytes on an idle line, which looks the same and may
// still be queued from before the transfer.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/win32/dialog_answer.h"
#include "host/port/win32/tavhpt32.h"
#include "resources/resources.h"
#include "tavzmd/tavzmd.h"

namespace {

using ZmodemReceive = int(__cdecl*)(HWND, const char*, int, int);
using StartWithFile = int(__cdecl*)(HWND, const char*, int);
using ZmodemSend = int(__cdecl*)(HWND, const char*);
using GetResult = int(__cdecl*)(TavZmdResult*);

constexpr UINT kFinalNotification = tavhpt::MSG_DATA;
constexpr UINT_PTR kDialogTimer = 1;
constexpr UINT_PTR kGiveUpTimer = 2;
constexpr UINT kGiveUpMs = 120000;  // a transfer of these sizes takes seconds

std::string dialogAnswer;  // the path typed into the next file dialog
GetResult getResult = nullptr;
int existsButton = 0;        // the file-exists dialog's button to press, 0: none
bool cancelPending = false;  // Cancel is to be pressed in the progress window
int exitCode = 1;

int Fail(const char* what) {
  std::fprintf(stderr, "test_host: %s (error %lu)\n", what, GetLastError());
  return 1;
}

std::wstring Wide(const char* utf8) {
  std::wstring w(std::strlen(utf8) + 1, L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), static_cast<int>(w.size()));
  w.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
  return w;
}

// Presses a button: its window gets the click notification a press sends.
void Press(HWND dlg, int id) {
  PostMessageA(dlg, win::WM_COMMAND, static_cast<WPARAM>(MAKELONG(id, BN_CLICKED)),
               reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

// Answers what the library shows: types the path into a file dialog's
// name box and presses OK; presses the chosen button of the file-exists
// dialog; presses Cancel in the progress window (once).
BOOL CALLBACK AnswerDialog(HWND dlg, LPARAM) {
  char cls[32] = {};
  GetClassNameA(dlg, cls, sizeof cls);
  if (!IsWindowVisible(dlg)) return win::TRUE;
  if (std::strcmp(cls, "KupDlg") == 0 && existsButton) {
    Press(dlg, existsButton);
    return win::FALSE;
  }
  if (std::strcmp(cls, "LemCmnProgress") == 0 && cancelPending) {
    cancelPending = false;
    Press(dlg, win::IDCANCEL);
    return win::FALSE;
  }
  return AnswerFileDialog(dlg, dialogAnswer.c_str()) ? win::FALSE : win::TRUE;
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kFinalNotification && wp == 0) {
    TavZmdResult r{};
    const int outcome = getResult(&r);
    if (outcome == TAVZMD_NONE) return 0;  // the port's own: no transfer has ended
    std::printf("test_host: outcome %d, %u file(s), %lld bytes\n", outcome, r.filesDone, r.bytes);
    exitCode = 0;
    PostQuitMessage(0);
    return 0;
  }
  if (msg == win::WM_TIMER && wp == kDialogTimer) {
    EnumThreadWindows(GetCurrentThreadId(), AnswerDialog, 0);
    return 0;
  }
  if (msg == win::WM_TIMER && wp == kGiveUpTimer) {
    std::fprintf(stderr, "test_host: no final notification within %u ms\n", kGiveUpMs);
    PostQuitMessage(1);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// An entry point by its ordinal, as the caller's type.
template <typename Entry>
Entry ByOrdinal(HMODULE dll, unsigned ordinal) {
  return reinterpret_cast<Entry>(
      reinterpret_cast<void*>(GetProcAddress(dll, win::MAKEINTRESOURCEA(ordinal))));
}

int CheckResources(HMODULE dll, const char* dllPath) {
  int faults = 0;
  const win::ModuleResources& res = TavZmdResources();
  for (std::size_t i = 0; i < res.stringCount; ++i) {
    wchar_t text[512] = {};
    LoadStringW(dll, res.strings[i].id, text, 512);
    if (Wide(res.strings[i].text) != text) {
      std::fprintf(stderr, "string %u differs from the table\n", res.strings[i].id);
      ++faults;
    }
  }
  const win::DialogTemplate& d = res.dialogs[0];
  HRSRC found = FindResourceA(dll, win::MAKEINTRESOURCEA(d.id), win::MAKEINTRESOURCEA(5));
  const auto* t =
      found ? static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(dll, found))) : nullptr;
  if (!t || t->style != d.style || t->cdit != d.itemCount || t->cx != d.cx || t->cy != d.cy) {
    std::fprintf(stderr, "dialog %u missing or unlike the table\n", d.id);
    ++faults;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(dllPath, &ignored);
  std::string block(size, '\0');
  if (!size || !GetFileVersionInfoA(dllPath, 0, size, block.data())) {
    std::fprintf(stderr, "no version block\n");
    return faults + 1;
  }
  const struct {
    const wchar_t* name;
    const char* want;
  } values[] = {{L"FileDescription", kTavZmdVersion.fileDescription},
                {L"InternalName", kTavZmdVersion.internalName},
                {L"FileVersion", kTavZmdVersion.fileVersion},
                {L"ProductVersion", kTavZmdVersion.productVersion}};
  for (const auto& v : values) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\041104B0\\") + v.name;
    wchar_t* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &length) ||
        Wide(v.want) != text) {
      std::fprintf(stderr, "version text %ls differs from the table\n", v.name);
      ++faults;
    }
  }
  for (int i = 0; i < kTavZmdExportCount; ++i) {
    const ExportOrdinal& e = kTavZmdExports[i];
    FARPROC byOrdinal =
        GetProcAddress(dll, win::MAKEINTRESOURCEA(static_cast<unsigned>(e.ordinal)));
    if (!byOrdinal || byOrdinal != GetProcAddress(dll, e.decoratedName)) {
      std::fprintf(stderr, "ordinal %d is not %s\n", e.ordinal, e.decoratedName);
      ++faults;
    }
  }
  using SetDumMes = int(__cdecl*)(int);
  if (ByOrdinal<SetDumMes>(dll, 9)(0x4F1) != 0x4F1) {
    std::fprintf(stderr, "ordinal 9 does not hand back its message number\n");
    ++faults;
  }
  std::printf("resources and ordinals: %d faults\n", faults);
  return faults == 0 ? 0 : 1;
}

template <typename Entry>
Entry ByName(HMODULE dll, const char* name) {
  return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// The common library's room check (ordinal 1) by drive number: Wine maps
// Z: to the root and C: to its prefix; Q: is no drive.
int CheckCommon() {
  HMODULE common = LoadLibraryA("TAVCMN32.DLL");
  if (!common) return Fail("cannot load TAVCMN32.DLL");
  using RoomCheck = int(__cdecl*)(int, DWORD);
  const auto roomCheck = ByOrdinal<RoomCheck>(common, 1);
  if (!roomCheck) return Fail("TAVCMN32.DLL has no ordinal 1");
  const struct {
    int drive;
    DWORD bytes;
    bool fits;
  } cases[] = {{'Z' - 0x40, 1, true}, {'C' - 0x40, 1, true}, {0, 1, true}, {'Q' - 0x40, 1, false}};
  int faults = 0;
  for (const auto& c : cases) {
    if ((roomCheck(c.drive, c.bytes) != 0) != c.fits) {
      std::fprintf(stderr, "room check of drive %d: %s\n", c.drive, c.fits ? "refused" : "taken");
      ++faults;
    }
  }
  std::printf("common library: %d faults\n", faults);
  return faults == 0 ? 0 : 1;
}

int RunTransfer(HMODULE dll, const char* mode, const char* port, const char* target) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TavZmdTestHost";
  if (!RegisterClassA(&wc)) return Fail("cannot register the window class");
  HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "test host", win::WS_POPUP, 0, 0, 10, 10,
                              nullptr, nullptr, wc.hInstance, nullptr);
  if (!hwnd) return Fail("cannot create the window");
  if (!TavHptOpen(port, 115200, hwnd)) return Fail("cannot open the port");
  SetTimer(hwnd, kDialogTimer, 100, nullptr);
  SetTimer(hwnd, kGiveUpTimer, kGiveUpMs, nullptr);
  dialogAnswer = target;
  // The port's notification of bytes on an idle line, still queued when
  // the transfer starts (as it is whenever the peer spoke first): the
  // end is told from it by the outcome record, not by its arrival.
  PostMessageA(hwnd, kFinalNotification, 0, 0);
  int started = 0;
  const std::string m = mode;
  if (m == "recv") {
    started = ByOrdinal<ZmodemReceive>(dll, 1)(hwnd, target, 0, 0);
  } else if (m == "send") {
    started = ByOrdinal<ZmodemSend>(dll, 2)(hwnd, "");
  } else {
    // The XMODEM entry points, each with the dialog of its file.
    const struct {
      const char* mode;
      unsigned ordinal;
    } xmodem[] = {{"xrecv-sum", 3}, {"xrecv-crc", 4}, {"xrecv", 5},
                  {"xsend-sum", 6}, {"xsend-crc", 7}, {"xsend", 8}};
    unsigned ordinal = 0;
    for (const auto& x : xmodem) {
      if (m == x.mode) ordinal = x.ordinal;
    }
    if (ordinal == 0) return Fail("unknown mode");
    started = ByOrdinal<StartWithFile>(dll, ordinal)(hwnd, "", 0);
  }
  if (!started) {
    TavHptClose();
    return Fail("the entry point did not start a transfer");
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  TavHptClose();
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: test_host resources | recv|send|xrecv|xsend COMn PATH");
  HMODULE dll = LoadLibraryA("TAVZMD32.DLL");
  if (!dll) return Fail("cannot load TAVZMD32.DLL");
  char dllPath[MAX_PATH] = {};
  GetModuleFileNameA(dll, dllPath, MAX_PATH);
  if (std::strcmp(argv[1], "resources") == 0) return CheckResources(dll, dllPath);
  if (std::strcmp(argv[1], "common") == 0) return CheckCommon();
  getResult = ByOrdinal<GetResult>(dll, 14);
  if (!getResult || getResult != ByName<GetResult>(dll, "TavZmdGetResult"))
    return Fail("no outcome record at ordinal 14 and by its name");
  if (argc == 5) {
    const std::string choice = argv[4];
    constexpr int kOverwrite = 1;  // the file-exists dialog's buttons
    constexpr int kSkip = 4;
    if (choice == "overwrite") existsButton = kOverwrite;
    if (choice == "skip") existsButton = kSkip;
    cancelPending = choice == "cancel";
    if (!existsButton && !cancelPending) return Fail("the choice is overwrite, skip or cancel");
  } else if (argc != 4) {
    return Fail("a transfer needs a port and a path");
  }
  return RunTransfer(dll, argv[1], argv[2], argv[3]);
}
