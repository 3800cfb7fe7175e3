// Process attach: the library's module handle is made once, with the
// library's resources behind it, and the window framework is started with
// it before any entry point can run.
#include "framework/kupdpm.h"
#include "resources/resources.h"
#include "session/services.h"

win::HINSTANCE TavZmdModule() {
  // Made on first use as well as at load, so that a caller running before
  // the load-time initialiser (another static initialiser) still gets it.
  static const win::HINSTANCE module = [] {
    const win::HINSTANCE m = win::RegisterModule("TAVZMD32", &TavZmdResources());
    KupDpmInit(m);
    return m;
  }();
  return module;
}

namespace {

// The process-attach notification.
[[maybe_unused]] const win::HINSTANCE attached = TavZmdModule();

}  // namespace
