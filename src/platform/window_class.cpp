// Window classes: the module's registered classes and the system classes
// (the controls of dialog templates and the dialog class itself). Names are
// compared without regard to case, as the system does.
#include <strings.h>

#include <memory>
#include <vector>

#include "platform/win.h"
#include "platform/window_table.h"

namespace win {
namespace detail {
namespace {

// Atoms of registered classes start where the system's string atoms do.
constexpr ATOM kFirstAtom = 0xC000;

struct Classes {
  std::vector<std::unique_ptr<ClassRecord>> list;
  ATOM nextAtom = kFirstAtom;
};

ATOM AddClass(Classes& c, const WNDCLASSA& wc) {
  auto rec = std::make_unique<ClassRecord>();
  rec->wc = wc;
  rec->name = wc.lpszClassName;
  rec->wc.lpszClassName = rec->name.c_str();
  rec->wc.lpszMenuName = nullptr;  // menus are not kept
  rec->atom = c.nextAtom++;
  c.list.push_back(std::move(rec));
  return c.list.back()->atom;
}

Classes& C() {
  static Classes classes = [] {
    Classes c;
    for (const char* name : {"STATIC", "BUTTON", "EDIT"}) {
      AddClass(
          c, WNDCLASSA{0, DefWindowProcA, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, name});
    }
    AddClass(c, WNDCLASSA{0, DefDlgProcA, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                          kSystemDialogClass});
    return c;
  }();
  return classes;
}

ClassRecord* Exact(const char* name, HINSTANCE inst) {
  if (!name || IS_INTRESOURCE(name)) return nullptr;
  for (const auto& rec : C().list) {
    if (rec->wc.hInstance == inst && strcasecmp(rec->name.c_str(), name) == 0) return rec.get();
  }
  return nullptr;
}

}  // namespace

const ClassRecord* FindClass(const char* name, HINSTANCE inst) {
  if (const ClassRecord* own = Exact(name, inst)) return own;
  return Exact(name, nullptr);
}

}  // namespace detail

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) return 0;
  if (detail::Exact(wc->lpszClassName, wc->hInstance)) return 0;
  return detail::AddClass(detail::C(), *wc);
}

BOOL GetClassInfoA(HINSTANCE inst, const char* className, WNDCLASSA* out) {
  const detail::ClassRecord* rec = detail::FindClass(className, inst);
  if (!rec) return FALSE;
  if (out) *out = rec->wc;
  return TRUE;
}

BOOL UnregisterClassA(const char* className, HINSTANCE inst) {
  detail::ClassRecord* rec = detail::Exact(className, inst);
  if (!rec || !inst || detail::ClassInUse(rec)) return FALSE;
  std::erase_if(detail::C().list, [rec](const auto& r) { return r.get() == rec; });
  return TRUE;
}

}  // namespace win
