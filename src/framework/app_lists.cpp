// The application record's two lists: modeless dialogs (dispatched by the
// base library's message service) and accelerator tables. A window's flags
// say whether it is in a list, so adding and removing are idempotent.
#include "framework/framework_internal.h"

// Adding fills the first empty slot of a fixed array in the application record, raises the count
// and sets a flag in the window's own record; removing undoes all three. The flag is tested before
// the room, so a repeated add succeeds even with a full list, and removing an unlisted window
// succeeds too. Both removals must come before the window's record is freed, because the flags
// live there.
int KupDpmAddModeless(win::HWND hWnd) {
  if (!hKupDpmModule) return 0;
  KupDpmWndData* data = KupDpmGetWndData(hWnd);
  if (data && (data->dwFlags & KUPDPM_WF_MODELESS)) return 1;
  kupdll::AppRecord* app = kupdll::GetAppRecord();
  if (!data || !app || app->nModeless >= kupdll::kMaxModeless) return 0;
  for (win::HWND& slot : app->hModeless) {
    if (slot) continue;
    slot = hWnd;
    data->dwFlags |= KUPDPM_WF_MODELESS;
    ++app->nModeless;
    return 1;
  }
  return 0;
}

int KupDpmRemoveModeless(win::HWND hWnd) {
  KupDpmWndData* data = KupDpmGetWndData(hWnd);
  if (!data || !(data->dwFlags & KUPDPM_WF_MODELESS)) return 1;
  kupdll::AppRecord* app = kupdll::GetAppRecord();
  if (!app || app->nModeless == 0) return 0;
  // Removal leaves a hole instead of moving entries up: clearing slot 0 leaves slot 1 where it is,
  // and the next add takes slot 0.
  for (win::HWND& slot : app->hModeless) {
    if (slot == hWnd) slot = nullptr;
  }
  data->dwFlags &= ~KUPDPM_WF_MODELESS;
  --app->nModeless;
  return 1;
}

int KupDpmAddAccel(win::HWND hWnd, win::HACCEL table) {
  if (!hKupDpmModule) return 0;
  KupDpmWndData* data = KupDpmGetWndData(hWnd);
  // A window keeps its first table: with the flag set, a different table is not stored, yet the
  // call returns 1.
  if (data && (data->dwFlags & KUPDPM_WF_ACCEL)) return 1;
  kupdll::AppRecord* app = kupdll::GetAppRecord();
  if (!data || !app || app->nAccel >= kupdll::kMaxAccel) return 0;
  for (kupdll::AccelEntry& entry : app->accel) {
    if (entry.hWnd) continue;
    entry = {hWnd, table};
    data->dwFlags |= KUPDPM_WF_ACCEL;
    ++app->nAccel;
    return 1;
  }
  return 0;
}

int KupDpmLoadAccel(win::HWND hWnd, const char* tableName) {
  // The table is looked up in the module that owns the window, which need not be the framework's.
  const auto module =
      reinterpret_cast<win::HINSTANCE>(win::GetWindowLongPtrA(hWnd, win::GWL_HINSTANCE));
  const win::HACCEL table = win::LoadAcceleratorsA(module, tableName);
  return table ? KupDpmAddAccel(hWnd, table) : 0;
}

int KupDpmRemoveAccel(win::HWND hWnd) {
  KupDpmWndData* data = KupDpmGetWndData(hWnd);
  if (!data || !(data->dwFlags & KUPDPM_WF_ACCEL)) return 1;
  kupdll::AppRecord* app = kupdll::GetAppRecord();
  if (!app || app->nAccel == 0) return 0;
  for (kupdll::AccelEntry& entry : app->accel) {
    if (entry.hWnd == hWnd) entry = {};
  }
  data->dwFlags &= ~KUPDPM_WF_ACCEL;
  --app->nAccel;
  return 1;
}

const char* KupDpmGetAppText() {
  const kupdll::AppRecord* app = kupdll::GetAppRecord();
  return app && app->szText ? app->szText : "";
}
