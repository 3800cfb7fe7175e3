// The base library's string and message-box services, its own module, and
// the default receive directory, on Windows.
#include <windows.h>

#include <map>
#include <string>
#include <utility>

#include "host/base/base.h"

namespace kupdll {
namespace {

int openBoxes = 0;

}  // namespace

// base library, ordinal 153: the base library's own module, which holds no
// strings of the library's.
win::HINSTANCE BaseModule() {
  HMODULE self = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<const char*>(&openBoxes), &self);
  return self;
}

// base library, ordinal 461: loaded once per module and id, so the text
// stays valid for the process's lifetime.
const char* ModuleString(win::UINT stringId, win::HINSTANCE module) {
  static std::map<std::pair<win::HINSTANCE, win::UINT>, std::string> loaded;
  const auto key = std::make_pair(module, stringId);
  auto it = loaded.find(key);
  if (it == loaded.end()) {
    char text[1024];
    const int n = LoadStringA(module, stringId, text, sizeof text);
    it = loaded.emplace(key, std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0)).first;
  }
  return it->second.c_str();
}

// base library, ordinal 700
void BeginMessageBox() { ++openBoxes; }

// base library, ordinal 701
void EndMessageBox() { --openBoxes; }

int OpenMessageBoxes() { return openBoxes; }

// base library, ordinal 470
const char* DefaultReceiveDir() {
  static char dir[MAX_PATH];
  if (GetCurrentDirectoryA(sizeof dir, dir) == 0) dir[0] = '\0';
  return dir;
}

}  // namespace kupdll
