// The base library's class records: each holds a framework class's name,
// procedures, hand-over fields and message map; the map look-up is here.
#include <cstring>
#include <new>

#include "host/base/base.h"

namespace kupdll {
namespace {

// The 0xFFFFFFFF mark of a window created without a class record.
bool IsClassRecord(const KupDpmClass* cls) {
  return cls && reinterpret_cast<std::uintptr_t>(cls) != ~static_cast<std::uintptr_t>(0);
}

bool IsMapEnd(const KupDpmMsgEntry& e) {
  return e.message == 0 && e.wParamSelector == 0 && !e.handler && e.reserved == 0;
}

bool SelectorMatches(std::uint32_t selector, win::WPARAM wParam) {
  if (selector == KUPDPM_ANY_WPARAM) return true;
  return (selector & 0xFFFF0000u) == 0xFFFF0000u && win::LOWORD(wParam) == (selector & 0xFFFF);
}

}  // namespace

// base library, ordinal 154
KupDpmClass* CreateClassRecord(const KupDpmMsgEntry* map, const char* className, win::WNDPROC hook,
                               win::WNDPROC defaultProc, win::HHEAP heap) {
  if (!className) return nullptr;
  void* memory = HeapAllocate(heap, sizeof(KupDpmClass));
  if (!memory) return nullptr;
  KupDpmClass* cls = new (memory) KupDpmClass{};
  std::strncpy(cls->szClassName, className, sizeof cls->szClassName - 1);
  cls->lpfnHook = hook;
  cls->lpfnDefault = defaultProc;
  cls->lpMap = map;
  cls->heap = heap;
  return cls;
}

// base library, ordinal 156
void FreeClassRecord(KupDpmClass* cls) {
  if (IsClassRecord(cls)) HeapRelease(cls->heap, cls);
}

// base library, ordinal 157
KupDpmHandler FindHandler(win::UINT uMsg, win::WPARAM wParam, win::LPARAM /*lParam*/,
                          const KupDpmClass* cls) {
  if (!IsClassRecord(cls) || !cls->lpMap) return nullptr;
  for (const KupDpmMsgEntry* e = cls->lpMap; !IsMapEnd(*e); ++e) {
    if (e->message == uMsg && SelectorMatches(e->wParamSelector, wParam)) return e->handler;
  }
  return nullptr;
}

}  // namespace kupdll
