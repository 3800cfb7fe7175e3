// tavzmd.exe: the command-line tool on Windows, the library's caller on a
// COM port. It makes a hidden window of its own, opens the port with that
// window as its notification window, starts one transfer and runs its
// message loop until the final data notification (0x502, wParam 0). The
// library asks for the file of an XMODEM transfer or a ZMODEM send in the
// system's file dialog; the tool answers it with the path it was given.
//
//   tavzmd send    -l COM5 [-b BAUD] [-p PROTOCOL] FILE
//   tavzmd receive -l COM5 [-b BAUD] [-p PROTOCOL] [DIR | FILE]
//
// PROTOCOL: zmodem (default), xmodem, xmodem-crc, xmodem-1k. A ZMODEM
// receive takes a directory (default: the current one), an XMODEM receive
// the file to write. Exit status: 0 completed, 1 not completed, 2 bad usage
// or a port that cannot be opened.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/win32/dialog_answer.h"
#include "host/port/win32/tavhpt32.h"
#include "tavzmd/tavzmd.h"

namespace {

constexpr UINT_PTR kDialogTimer = 1;
constexpr UINT kDialogLookMs = 100;

std::string dialogPath;  // typed into the library's file dialog
bool started = false;    // the entry point has returned 1

int Usage(const char* problem) {
  std::fprintf(stderr,
               "tavzmd: %s\n"
               "usage: tavzmd send -l COMn [-b BAUD] [-p PROTOCOL] FILE\n"
               "       tavzmd receive -l COMn [-b BAUD] [-p PROTOCOL] [DIR | FILE]\n"
               "PROTOCOL: zmodem (default), xmodem, xmodem-crc, xmodem-1k\n",
               problem);
  return 2;
}

BOOL CALLBACK AnswerDialog(HWND dlg, LPARAM) {
  return AnswerFileDialog(dlg, dialogPath.c_str()) ? win::FALSE : win::TRUE;
}

LRESULT CALLBACK CallerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Before the entry point has returned, a data notification with wParam 0
  // only tells of bytes on an idle line.
  if (msg == tavhpt::MSG_DATA && wp == 0 && started) {
    PostQuitMessage(0);
    return 0;
  }
  if (msg == win::WM_TIMER && wp == kDialogTimer) {
    EnumThreadWindows(GetCurrentThreadId(), AnswerDialog, 0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// The full path of a file or directory, as the dialog and the record want it.
std::string FullPath(const char* path) {
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path, MAX_PATH, full, nullptr);
  return n > 0 && n < MAX_PATH ? std::string(full) : std::string(path);
}

int Start(HWND hwnd, bool send, const std::string& protocol, const std::string& path) {
  if (protocol == "zmodem") {
    if (send) return TavZmdZMODEM_S(hwnd, "");
    return TavZmdZMODEM_R(hwnd, path.c_str(), 0, 0);
  }
  const struct {
    const char* name;
    int (*receive)(TavZmdWindow, const char*, int);
    int (*sendFile)(TavZmdWindow, const char*, int);
  } forms[] = {{"xmodem", TavZmdXR_SUM, TavZmdXS_SUM},
               {"xmodem-crc", TavZmdXR_CRC, TavZmdXS_CRC},
               {"xmodem-1k", TavZmdXR_1K, TavZmdXS_1K}};
  for (const auto& f : forms) {
    if (protocol == f.name) return send ? f.sendFile(hwnd, "", 0) : f.receive(hwnd, "", 0);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("send or receive?");
  const std::string command = argv[1];
  if (command != "send" && command != "receive") return Usage("send or receive?");
  const bool send = command == "send";
  std::string port;
  std::string protocol = "zmodem";
  unsigned long baud = 115200;
  std::string path;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "-l" || a == "-b" || a == "-p") && i + 1 >= argc)
      return Usage("an option lacks its value");
    if (a == "-l") {
      port = argv[++i];
    } else if (a == "-b") {
      baud = std::strtoul(argv[++i], nullptr, 10);
      if (baud == 0) return Usage("the baud rate is a positive number");
    } else if (a == "-p") {
      protocol = argv[++i];
    } else if (path.empty()) {
      path = a;
    } else {
      return Usage("one path at most");
    }
  }
  if (port.empty()) return Usage("which COM port (-l COMn)?");
  const bool zmodem = protocol == "zmodem";
  if (path.empty() && (send || !zmodem)) return Usage("which file?");
  if (path.empty()) path = ".";
  path = FullPath(path.c_str());
  if (zmodem && !send && path.back() != '\\') path += '\\';
  dialogPath = path;

  WNDCLASSA wc{};
  wc.lpfnWndProc = CallerProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TavZmdCaller";
  RegisterClassA(&wc);
  HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "tavzmd", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, wc.hInstance, nullptr);
  if (!hwnd) {
    std::fprintf(stderr, "tavzmd: cannot create a window (error %lu)\n", GetLastError());
    return 2;
  }
  if (!TavHptOpen(port.c_str(), baud, hwnd)) {
    std::fprintf(stderr, "tavzmd: cannot open %s (error %lu)\n", port.c_str(), GetLastError());
    return 2;
  }
  SetTimer(hwnd, kDialogTimer, kDialogLookMs, nullptr);
  const int result = Start(hwnd, send, protocol, path);
  if (result == -1) {
    TavHptClose();
    return Usage("unknown protocol");
  }
  if (result != 1) {
    TavHptClose();
    std::fprintf(stderr, "tavzmd: the transfer did not start (%s)\n", path.c_str());
    return 2;
  }
  started = true;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  TavHptClose();
  TavZmdResult r{};
  const int outcome = TavZmdGetResult(&r);
  std::printf("tavzmd: %s, %u file(s), %lld bytes\n", TavZmdOutcomeText(outcome), r.filesDone,
              r.bytes);
  return outcome == TAVZMD_COMPLETED ? 0 : 1;
}
