// FatalExit through a replaceable hook: production ends the process at once,
// tests install a hook that records the code and returns.
#include <cstdlib>

#include "platform/win.h"

namespace win {
namespace {

// What was written stays written: a partly received file can be resumed.
void EndProcess(int code) {
  FlushOpenFiles();
  std::_Exit(code);
}

FatalExitHook& Hook() {
  static FatalExitHook hook = EndProcess;
  return hook;
}

}  // namespace

void FatalExit(int code) { Hook()(code); }

FatalExitHook SetFatalExitHook(FatalExitHook hook) {
  FatalExitHook previous = Hook();
  Hook() = hook ? hook : EndProcess;
  return previous;
}

}  // namespace win
