// Process attach on Windows: the loader hands the library its module
// handle, whose compiled resources hold the strings, the dialog and the
// version block; the window framework is started with it.
#include "framework/kupdpm.h"
#include "session/services.h"

namespace {

win::HINSTANCE module = nullptr;

}  // namespace

win::HINSTANCE TavZmdModule() { return module; }

extern "C" win::BOOL WINAPI DllMain(win::HINSTANCE instance, win::DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    module = instance;
    KupDpmInit(instance);
  }
  return win::TRUE;
}
