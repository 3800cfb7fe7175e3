// Modules and their resources: our stand-in for loaded images. A module is a
// name and the tables the caller hands us; strings and dialog templates are
// looked up in them. Icons and cursors are only handles here.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win.h"

namespace win {
namespace {

// Module handles are spaced like image bases, so that none is small enough
// to pass for a resource id or an error value.
constexpr std::uintptr_t kModuleSpacing = 0x10000;
// Icon and cursor handles are aligned like the objects they stand for.
constexpr std::uintptr_t kIconSpacing = 16;

struct Module {
  std::string name;
  const ModuleResources* res;
};

std::vector<Module>& Modules() {
  static std::vector<Module> modules;
  return modules;
}

const Module* Find(HINSTANCE inst) {
  auto v = reinterpret_cast<std::uintptr_t>(inst);
  if (v == 0 || v % kModuleSpacing != 0 || v / kModuleSpacing > Modules().size()) return nullptr;
  return &Modules()[v / kModuleSpacing - 1];
}

// One handle per (module, kind, name): loading the same icon twice gives the
// same handle, different names different ones.
void* IconLike(HINSTANCE inst, char kind, const char* name) {
  static std::map<std::string, std::uintptr_t> handles;
  std::string key =
      std::to_string(reinterpret_cast<std::uintptr_t>(inst)) + kind +
      (IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name))
                            : std::string(name));
  auto it = handles.emplace(key, handles.size() + 1).first;
  return reinterpret_cast<void*>(it->second * kIconSpacing);
}

LANGID uiLanguage = 0;

// The tables in the thread's language, or the first ones.
const ModuleResources* InLanguage(const ModuleResources* res) {
  if (uiLanguage == 0) return res;
  for (const ModuleResources* r = res; r; r = r->otherLanguage) {
    if (r->language == uiLanguage) return r;
  }
  return res;
}

const StringEntry* FindString(const ModuleResources* res, UINT id) {
  for (std::size_t i = 0; res && i < res->stringCount; ++i) {
    if (res->strings[i].id == id && res->strings[i].text) return &res->strings[i];
  }
  return nullptr;
}

}  // namespace

LANGID SetThreadUILanguage(LANGID language) {
  uiLanguage = language;
  return language;
}

LANGID GetThreadUILanguage() { return uiLanguage; }

HINSTANCE RegisterModule(const char* name, const ModuleResources* res) {
  Modules().push_back({name ? name : "", res});
  return reinterpret_cast<HINSTANCE>(Modules().size() * kModuleSpacing);
}

const ModuleResources* GetModuleResources(HINSTANCE inst) {
  const Module* m = Find(inst);
  return m ? m->res : nullptr;
}

int LoadStringA(HINSTANCE inst, UINT id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  const ModuleResources* res = GetModuleResources(inst);
  if (!res) return 0;
  // A string the language's table lacks is the first table's (the same in
  // every language, such as a protocol's name).
  const StringEntry* s = FindString(InLanguage(res), id);
  if (!s) s = FindString(res, id);
  if (!s) return 0;
  const std::size_t n = std::min(std::strlen(s->text), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, s->text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

HICON LoadIconA(HINSTANCE inst, const char* name) {
  return name ? static_cast<HICON>(IconLike(inst, 'I', name)) : nullptr;
}

HCURSOR LoadCursorA(HINSTANCE inst, const char* name) {
  return name ? static_cast<HCURSOR>(IconLike(inst, 'C', name)) : nullptr;
}

HACCEL LoadAcceleratorsA(HINSTANCE, const char*) { return nullptr; }

// By id (a small integer in the pointer, or its text form "#123").
const DialogTemplate* FindDialogTemplate(HINSTANCE inst, const char* templateName) {
  const ModuleResources* res = GetModuleResources(inst);
  if (!res || !templateName) return nullptr;
  UINT id = 0;
  if (IS_INTRESOURCE(templateName)) {
    id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(templateName));
  } else if (templateName[0] == '#') {
    char* end = nullptr;
    id = static_cast<UINT>(std::strtoul(templateName + 1, &end, 10));
    if (*end != '\0') return nullptr;
  } else {
    return nullptr;
  }
  for (const ModuleResources* r : {InLanguage(res), res}) {
    for (std::size_t i = 0; i < r->dialogCount; ++i) {
      if (r->dialogs[i].id == id) return &r->dialogs[i];
    }
  }
  return nullptr;
}

}  // namespace win
