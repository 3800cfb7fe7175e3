// The library linked into a program of its own (tavzmd.exe): the module is
// the program's, whose compiled resources are the library's, and the window
// framework starts with it before main, as the DLL's does at attach.
#include "framework/kupdpm.h"
#include "session/services.h"

win::HINSTANCE TavZmdModule() {
  static const win::HINSTANCE module = [] {
    const win::HINSTANCE m = GetModuleHandleA(nullptr);
    KupDpmInit(m);
    return m;
  }();
  return module;
}

namespace {

[[maybe_unused]] const win::HINSTANCE started = TavZmdModule();

}  // namespace
