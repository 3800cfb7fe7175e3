// The small calls of the caller interface: versions, the last error, and
// the user's cancel.
#include <string>

#include "caller/caller_internal.h"
#include "host/progress/progress.h"
#include "resources/resources.h"
#include "session/tavzmd_data.h"

namespace {

std::string lastError;

}  // namespace

namespace caller {

// The text lives until the next call that fails, so a caller may keep it
// that long; a text that cannot be stored leaves the one before.
void SetError(std::string text) noexcept { lastError.swap(text); }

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

void TavZmdCancel(void) { host::RequestCancelFromAnyThread(); }

void TavZmdCancelOnSignals(void (*onSecond)(int signo)) { host::InstallCancelSignals(onSecond); }

}  // extern "C"
