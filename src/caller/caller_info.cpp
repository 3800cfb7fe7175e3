// The small calls of the caller interface: versions, the last error, and
// the user's cancel.
#include <algorithm>
#include <cstring>
#include <string>

#include "caller/caller_internal.h"
#include "host/progress/progress.h"
#include "host/progress/text_width.h"
#include "resources/resources.h"
#include "session/tavzmd_data.h"

namespace {

std::string lastError;
TavZmdErrorCode lastErrorCode = TAVZMD_ERROR_NONE;

}  // namespace

namespace caller {

// The text lives until the next call that fails, so a caller may keep it
// that long; a text that cannot be stored leaves the one before.
void SetError(TavZmdErrorCode code, std::string text) noexcept {
  lastError.swap(text);
  lastErrorCode = code;
}

bool TransferRunning() { return TavZmdData.hWnd != nullptr; }

}  // namespace caller

extern "C" {

int TavZmdCallerVersion(void) { return TAVZMD_CALLER_VERSION; }

const char* TavZmdVersion(void) {
  static const std::string text = std::string(kTavZmdVersion.fileVersion) + " (" +
                                  kTavZmdVersion.internalName + ", product " +
                                  kTavZmdVersion.productVersion + ")";
  return text.c_str();
}

const char* TavZmdLastError(void) { return lastError.c_str(); }

int TavZmdLastErrorCode(void) { return lastErrorCode; }

unsigned TavZmdShownText(const char* text, char* out, unsigned outSize) {
  const std::string shown = host::ShownText(text ? text : "");
  if (out && outSize > 0) {
    // Cut before a character's continuation bytes and before a \xNN's end.
    std::size_t n = std::min<std::size_t>(shown.size(), outSize - 1);
    while (n > 0 && n < shown.size() && (static_cast<unsigned char>(shown[n]) & 0xC0) == 0x80) --n;
    const std::size_t slash = shown.rfind('\\', n == 0 ? 0 : n - 1);
    if (slash != std::string::npos && n < shown.size() && n - slash < 4) n = slash;
    std::memcpy(out, shown.data(), n);
    out[n] = '\0';
  }
  return static_cast<unsigned>(shown.size());
}

unsigned TavZmdTextLanguage(void) {
  return win::GetThreadUILanguage() == win::kLangEnglishUs ? win::kLangEnglishUs
                                                           : win::kLangJapanese;
}

void TavZmdCancel(void) { host::RequestCancelFromAnyThread(); }

void TavZmdCancelOnSignals(void (*onSecond)(int signo)) { host::InstallCancelSignals(onSecond); }

}  // extern "C"
