// Message boxes: a caption buffer set once for the following boxes, a
// message module to load message strings from, the string look-up across
// the three modules, and the flags completed before the box is shown.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/framework_internal.h"

namespace {

// A caption of at most 255 characters and its NUL, as the string loads allow.
constexpr std::size_t kCaptionSize = 256;
// Smallest text buffer: room for every message the library formats.
constexpr std::size_t kMinFormatBuffer = 2048;

char* caption = nullptr;  // allocated on first use
win::HINSTANCE msgModule = nullptr;

// Opens and closes the base library's brackets around one box, however the
// box is left.
struct MessageBoxBracket {
  MessageBoxBracket() { kupdll::BeginMessageBox(); }
  ~MessageBoxBracket() { kupdll::EndMessageBox(); }
  MessageBoxBracket(const MessageBoxBracket&) = delete;
  MessageBoxBracket& operator=(const MessageBoxBracket&) = delete;
};

win::HINSTANCE MessageModule() { return msgModule ? msgModule : hKupDpmModule; }

// The modules to look in: the first one, the base library's, this
// library's; each only once. Returns how many.
int LookupOrder(win::HINSTANCE first, win::HINSTANCE order[3]) {
  int n = 0;
  order[n++] = first;
  if (kupdll::BaseModule() != first) order[n++] = kupdll::BaseModule();
  if (hKupDpmModule != first) order[n++] = hKupDpmModule;
  return n;
}

// The format of a message string: the first module's non-empty text.
const char* FindMessageString(win::UINT stringId) {
  win::HINSTANCE order[3];
  const int n = LookupOrder(MessageModule(), order);
  for (int i = 0; i < n; ++i) {
    const char* text = kupdll::ModuleString(stringId, order[i]);
    if (text && *text) return text;
  }
  return nullptr;
}

// Formats and shows the text; 0 when the buffer cannot be had.
int FormatAndShow(win::UINT flags, const char* format, va_list args) {
  const std::size_t size = KupDpmFormatBufferSize(std::strlen(format));
  char* text = static_cast<char*>(std::malloc(size));
  if (!text) return 0;
  // Bounded: a text longer than the buffer is cut.
  std::vsnprintf(text, size, format, args);
  const int answer = KupDpmShowMsg(flags, text);
  std::free(text);
  return answer;
}

}  // namespace

std::size_t KupDpmFormatBufferSize(std::size_t formatLength) {
  const std::size_t size = 2 * (formatLength + 1);
  return size < kMinFormatBuffer ? kMinFormatBuffer : size;
}

int KupDpmSetMsgCaption(const char* text, win::HINSTANCE module) {
  if (!caption) caption = static_cast<char*>(KupDpmCalloc(1, kCaptionSize));
  const win::HINSTANCE chosen = module ? module : hKupDpmModule;
  if (!caption || !chosen) return 0;
  std::snprintf(caption, kCaptionSize, "%s", text ? text : "");
  msgModule = chosen;
  return 1;
}

int KupDpmLoadMsgCaption(win::UINT stringId, win::HINSTANCE module) {
  const win::HINSTANCE first = module ? module : hKupDpmModule;
  win::HINSTANCE order[3];
  const int n = LookupOrder(first, order);
  char text[kCaptionSize];
  for (int i = 0; i < n; ++i) {
    if (order[i] && win::LoadStringA(order[i], stringId, text, sizeof text) > 0) {
      return KupDpmSetMsgCaption(text, first);
    }
  }
  return 0;
}

int KupDpmMsgBoxV(win::UINT flags, const char* format, va_list args) {
  return format ? FormatAndShow(flags, format, args) : 0;
}

int KupDpmMsgBox(win::UINT flags, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int answer = KupDpmMsgBoxV(flags, format, args);
  va_end(args);
  return answer;
}

int KupDpmMsgBoxIdV(win::UINT flags, win::UINT stringId, va_list args) {
  const char* format = FindMessageString(stringId);
  return format ? FormatAndShow(flags, format, args) : 0;
}

int KupDpmMsgBoxId(win::UINT flags, win::UINT stringId, ...) {
  va_list args;
  va_start(args, stringId);
  const int answer = KupDpmMsgBoxIdV(flags, stringId, args);
  va_end(args);
  return answer;
}

int KupDpmShowMsg(win::UINT flags, const char* text) {
  MessageBoxBracket bracket;
  win::MessageBeep(0);
  if ((flags & 0xF0) == 0) flags |= (flags & 0x0F) ? win::MB_ICONQUESTION : win::MB_ICONINFORMATION;
  flags |= win::MB_TASKMODAL;
  return win::MessageBoxA(nullptr, text, caption ? caption : "", flags);
}
