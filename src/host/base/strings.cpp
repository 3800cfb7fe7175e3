// The base library's string and message-box services, its own module, and
// the default receive directory.
#include <unistd.h>

#include <climits>
#include <initializer_list>

#include "host/base/base.h"

namespace kupdll {
namespace {

// The base library's resources: it brings no strings of the library's, so
// a look-up there finds nothing and goes on to the library's own module.
const win::ModuleResources kBaseResources{nullptr, 0, nullptr, 0, 0, nullptr};

int openBoxes = 0;

}  // namespace

// base library, ordinal 153
win::HINSTANCE BaseModule() {
  static const win::HINSTANCE module = win::RegisterModule("KUPDLL32", &kBaseResources);
  return module;
}

// base library, ordinal 461
// In the thread's language where one is chosen and its table has the
// string (as LoadStringA takes a message box's caption), else the first
// table's: a message's caption and text are then in one language.
const char* ModuleString(win::UINT stringId, win::HINSTANCE module) {
  const win::ModuleResources* first = win::GetModuleResources(module);
  const win::LANGID language = win::GetThreadUILanguage();
  const win::ModuleResources* chosen = first;
  for (const win::ModuleResources* r = first; r && language != 0; r = r->otherLanguage) {
    if (r->language == language) chosen = r;
  }
  for (const win::ModuleResources* res : {chosen, first}) {
    for (std::size_t i = 0; res && i < res->stringCount; ++i) {
      if (res->strings[i].id == stringId && res->strings[i].text) return res->strings[i].text;
    }
  }
  return "";
}

// base library, ordinal 700
void BeginMessageBox() { ++openBoxes; }

// base library, ordinal 701
void EndMessageBox() { --openBoxes; }

int OpenMessageBoxes() { return openBoxes; }

// base library, ordinal 470
const char* DefaultReceiveDir() {
  static char dir[PATH_MAX];
  if (!getcwd(dir, sizeof dir)) dir[0] = '\0';
  return dir;
}

}  // namespace kupdll
