// FatalExit through a replaceable hook: production ends the process at once,
// tests install a hook that records the code and returns.
#include <cstdlib>

#include "platform/line_lock.h"
#include "platform/saved_line_state.h"
#include "platform/win.h"

namespace win {
namespace {

// What was written stays written: a partly received file can be resumed.
// The line is left as we found it, since no destructor runs after this.
void EndProcess(int code) {
  FlushOpenFiles();
  RestoreSavedLineStates();
  RemoveLineLocks();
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
