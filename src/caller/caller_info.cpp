// The small calls of the caller interface: versions, the last error, and
// the user's cancel.
#include <string>

#include "caller/caller_internal.h"
#include "host/progress/progress.h"
#include "resources/resources.h"

namespace {

std::string lastError;

}  // namespace

namespace caller {

void SetError(std::string text) { lastError = std::move(text); }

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

void TavZmdCancel(void) { host::RequestCancel(); }

void TavZmdCancelOnSignals(void (*onSecond)(int signo)) { host::InstallCancelSignals(onSecond); }

}  // extern "C"
