// The progress display on Windows: a small window owned by the caller's
// window with the caption, file, protocol, bytes and percent, and a Cancel
// button that posts the display's cancel message to its owner.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/progress/progress.h"

namespace lemcmn {
namespace {

constexpr const char* kWindowClass = "LemCmnProgress";
constexpr int kFileLine = 1;
constexpr int kProtocolLine = 2;
constexpr int kBytesLine = 3;
constexpr int kCancelButton = win::IDCANCEL;

struct Display {
  HWND window = nullptr;
  HWND owner = nullptr;
  UINT cancelMsg = 0;
  std::string file;
  std::string protocol;
  DWORD done = 0;
  DWORD size = 0;
  // A file of a batch: the files before it and in all, the batch's bytes
  // before it and in all (0: not known).
  DWORD filesBefore = 0;
  DWORD filesTotal = 0;
  std::int64_t bytesBefore = 0;
  std::int64_t bytesTotal = 0;
};

void ShowTexts(Display* d) {
  std::string file = d->file;
  if (d->filesTotal > 1 || d->filesBefore > 0) {
    file += "  (file " + std::to_string(d->filesBefore + 1);
    if (d->filesTotal > d->filesBefore) file += " of " + std::to_string(d->filesTotal);
    file += ")";
  }
  SetDlgItemTextA(d->window, kFileLine, file.c_str());
  SetDlgItemTextA(d->window, kProtocolLine, d->protocol.c_str());
  char line[96];
  if (d->size > 0) {
    const unsigned percent = static_cast<unsigned>(100.0 * d->done / d->size);
    std::snprintf(line, sizeof line, "%lu / %lu bytes  %u%%", d->done, d->size, percent);
  } else {
    std::snprintf(line, sizeof line, "%lu bytes", d->done);
  }
  SetDlgItemTextA(d->window, kBytesLine, line);
}

LRESULT CALLBACK DisplayProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* d = reinterpret_cast<Display*>(GetWindowLongA(hwnd, GWLP_USERDATA));
  if (msg == win::WM_COMMAND && win::LOWORD(wp) == kCancelButton && d) {
    PostMessageA(d->owner, d->cancelMsg, 0, 0);
    return 0;
  }
  if (msg == win::WM_CLOSE) return 0;  // the library closes the display, not the user
  return DefWindowProcA(hwnd, msg, wp, lp);
}

HWND AddControl(HWND parent, const char* kind, const char* text, DWORD style, int id, int y,
                int w) {
  return CreateWindowExA(0, kind, text, win::WS_CHILD | win::WS_VISIBLE | style, 10, y, w, 20,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

// progress display library, ordinal 21
HANDLE Open(win::HWND owner, const char* caption, const char* file, const char* protocol,
            DWORD done, DWORD size, win::UINT cancelMsg) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DisplayProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kWindowClass;
  RegisterClassA(&wc);  // fails harmlessly when registered before
  auto* d = new Display{nullptr, owner, cancelMsg, file ? file : "", protocol ? protocol : "",
                        done,    size};
  d->window = CreateWindowExA(0, kWindowClass, caption ? caption : "",
                              win::WS_POPUP | win::WS_CAPTION | win::WS_VISIBLE, 100, 100, 340, 150,
                              owner, nullptr, wc.hInstance, nullptr);
  if (!d->window) {
    delete d;
    return nullptr;
  }
  SetWindowLongA(d->window, GWLP_USERDATA, reinterpret_cast<LONG>(d));
  AddControl(d->window, "STATIC", "", 0, kFileLine, 8, 310);
  AddControl(d->window, "STATIC", "", 0, kProtocolLine, 30, 310);
  AddControl(d->window, "STATIC", "", 0, kBytesLine, 52, 310);
  AddControl(d->window, "BUTTON", "Cancel", BS_PUSHBUTTON, kCancelButton, 80, 90);
  ShowTexts(d);
  return d;
}

// progress display library, ordinal 22
int Update(HANDLE display, DWORD done, DWORD sizeOrUnchanged, int, int, int) {
  auto* d = static_cast<Display*>(display);
  if (!d) return 0;
  d->done = done;
  if (sizeOrUnchanged != kSizeUnchanged) d->size = sizeOrUnchanged;
  ShowTexts(d);
  return 1;
}

// progress display library, ordinal 23
int Close(HANDLE display) {
  auto* d = static_cast<Display*>(display);
  if (!d) return 0;
  DestroyWindow(d->window);
  delete d;
  return 1;
}

// progress display library, ordinal 24
int NewFile(HANDLE display, const char* caption, const char* file, const char* protocol, DWORD done,
            DWORD size) {
  auto* d = static_cast<Display*>(display);
  if (!d) return 0;
  if (caption) SetWindowTextA(d->window, caption);
  d->file = file ? file : "";
  d->protocol = protocol ? protocol : "";
  d->done = done;
  d->size = size;
  ShowTexts(d);
  return 1;
}

// progress display library, ordinal 26 (ours)
int Batch(HANDLE display, DWORD filesBefore, DWORD filesTotal, std::int64_t bytesBefore,
          std::int64_t bytesTotal) {
  auto* d = static_cast<Display*>(display);
  if (!d) return 0;
  d->filesBefore = filesBefore;
  d->filesTotal = filesTotal;
  d->bytesBefore = bytesBefore;
  d->bytesTotal = bytesTotal;
  ShowTexts(d);
  return 1;
}

// progress display library, ordinal 25
int Advance(HANDLE display, LONG count) {
  auto* d = static_cast<Display*>(display);
  if (!d) return 0;
  d->done += static_cast<DWORD>(count);
  ShowTexts(d);
  return 1;
}

}  // namespace lemcmn
