// What a framework window's record says about it: its default procedure,
// its extra block, and whether it is a dialog, framed or modeless.
#include "framework/framework_internal.h"

namespace {

// True when every bit of the mask is set. The no-record value is ruled out first so that it is
// never read as flags.
bool FlagsHave(win::HWND hWnd, win::DWORD bits) {
  const win::DWORD flags = KupDpmGetFlags(hWnd);
  return flags != kKupDpmNoRecord && (flags & bits) == bits;
}

}  // namespace

win::LRESULT KupDpmDefProc(win::HWND hWnd, win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam) {
  const KupDpmWndData* data = KupDpmGetWndData(hWnd);
  // The no-class mark needs its own test, since the call below would dereference it.
  if (!data || !data->lpClass || data->lpClass == kKupDpmNoClass) {
    return win::DefWindowProcA(hWnd, uMsg, wParam, lParam);
  }
  return data->lpClass->lpfnDefault(hWnd, uMsg, wParam, lParam);
}

// Replaces any earlier block, so pointers from a previous call go stale; if the allocation fails,
// the old block is gone too.
void* KupDpmAllocExtra(win::HWND hWnd, std::size_t size) {
  KupDpmWndData* data = KupDpmGetWndData(hWnd);
  if (!data) return nullptr;
  KupDpmFree(data->lpExtra);
  data->lpExtra = KupDpmCalloc(1, size);
  return data->lpExtra;
}

void* KupDpmGetExtra(win::HWND hWnd) {
  const KupDpmWndData* data = KupDpmGetWndData(hWnd);
  return data ? data->lpExtra : nullptr;
}

void KupDpmFreeExtra(win::HWND hWnd) {
  KupDpmWndData* data = KupDpmGetWndData(hWnd);
  if (!data) return;
  KupDpmFree(data->lpExtra);
  // Cleared so that a later free or allocation cannot release the block twice.
  data->lpExtra = nullptr;
}

bool KupDpmIsDialog(win::HWND hWnd) { return FlagsHave(hWnd, KUPDPM_WF_DIALOG); }

bool KupDpmIsFramedDialog(win::HWND hWnd) { return FlagsHave(hWnd, KUPDPM_WF_FRAMED); }

// Needs both bits; the modeless bit alone does not count.
bool KupDpmIsModelessDialog(win::HWND hWnd) {
  return FlagsHave(hWnd, KUPDPM_WF_DIALOG | KUPDPM_WF_MODELESS);
}

win::HWND KupDpmGetFrame(win::HWND hWnd) {
  return KupDpmIsFramedDialog(hWnd) ? win::GetParent(hWnd) : hWnd;
}
