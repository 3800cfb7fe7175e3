// Message dispatch of framework windows. Each window keeps a record in its
// property "_KupDpm_", made by the first message its procedure sees; that
// message also takes over the class record handed over by the creator
// (lpCreatingClass) and the window's parameter. For each message the base
// library finds the map's handler, which gets a message object from the
// private heap and the parameter; messages without a handler go to the
// class's default procedure. WM_NCDESTROY, once handled, removes the
// window from the application record's lists and frees its record.
#include "framework/framework_internal.h"
#include "framework/kupdpm_msg.h"

KupDpmClass* lpCreatingClass = kKupDpmNoClass;

namespace {

constexpr const char* kPropName = "_KupDpm_";

// The last window looked up and its record.
win::HWND cachedWnd = nullptr;
KupDpmWndData* cachedData = nullptr;

bool HasClassRecord(const KupDpmWndData* data) {
  return data && data->lpClass && data->lpClass != kKupDpmNoClass;
}

KupDpmClass* ClassOf(const KupDpmWndData* data) { return data ? data->lpClass : kKupDpmNoClass; }

// Takes over the class and parameter on the window's first message.
void TakeOverClass(KupDpmWndData* data) {
  data->lpClass = lpCreatingClass;
  if (data->lpClass == kKupDpmNoClass) return;
  data->lpParam = data->lpClass->lpCreateParam;
  data->lpClass->lpCreateParam = nullptr;
}

// Runs the map's handler; false when the message object cannot be built.
bool RunHandler(KupDpmHandler handler, KupDpmWndData* data, win::HWND hWnd, win::UINT uMsg,
                win::WPARAM wParam, win::LPARAM lParam, win::LRESULT* result) {
  KupDpmMsg* msg = KupDpmCrackMsg(hWnd, uMsg, wParam, lParam);
  if (!msg) return false;
  *result = handler(msg, data ? data->lpParam : nullptr);
  KupDpmFree(msg);
  return true;
}

void CleanUpAtNcDestroy(win::HWND hWnd, win::UINT uMsg) {
  if (uMsg != win::WM_NCDESTROY || !win::IsWindow(hWnd)) return;
  KupDpmRemoveModeless(hWnd);
  KupDpmRemoveAccel(hWnd);
  KupDpmFreeExtra(hWnd);
  KupDpmFreeWndData(hWnd);
}

}  // namespace

KupDpmWndData* KupDpmGetWndData(win::HWND hWnd) {
  if (hWnd == cachedWnd && cachedData) return cachedData;
  cachedWnd = hWnd;
  auto* data = static_cast<KupDpmWndData*>(win::GetPropA(hWnd, kPropName));
  if (!data) {
    data = static_cast<KupDpmWndData*>(KupDpmCalloc(1, sizeof(KupDpmWndData)));
    if (data && !win::SetPropA(hWnd, kPropName, data)) {
      KupDpmFree(data);
      data = nullptr;
    }
  }
  cachedData = data;
  return data;
}

void KupDpmFreeWndData(win::HWND hWnd) {
  KupDpmFree(win::RemovePropA(hWnd, kPropName));
  cachedWnd = nullptr;
  cachedData = nullptr;
}

win::DWORD KupDpmGetFlags(win::HWND hWnd) {
  const KupDpmWndData* data = KupDpmGetWndData(hWnd);
  return data ? data->dwFlags : kKupDpmNoRecord;
}

KupDpmMsg* KupDpmCrackMsg(win::HWND hWnd, win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam) {
  auto* msg = static_cast<KupDpmMsg*>(KupDpmCalloc(1, sizeof(KupDpmMsg)));
  if (!msg) return nullptr;
  msg->accessors = KupDpmAccessorsFor(uMsg);
  msg->hWnd = hWnd;
  msg->uMsg = uMsg;
  msg->wParam = wParam;
  msg->lParam = lParam;
  return msg;
}

extern "C" win::LRESULT CALLBACK KupDpmWindowProc(win::HWND hWnd, win::UINT uMsg,
                                                  win::WPARAM wParam, win::LPARAM lParam) {
  KupDpmWndData* data = KupDpmGetWndData(hWnd);
  if (data && !data->lpClass) TakeOverClass(data);
  KupDpmClass* cls = ClassOf(data);
  const KupDpmHandler handler = kupdll::FindHandler(uMsg, wParam, lParam, cls);

  win::LRESULT result = 0;
  bool handled = false;
  if (HasClassRecord(data) && cls->lpfnHook) {
    result = cls->lpfnHook(hWnd, uMsg, wParam, lParam);
    handled = true;
  }
  if (handler) {
    if (!RunHandler(handler, data, hWnd, uMsg, wParam, lParam, &result)) return 0;
    handled = true;
  }
  if (!handled) {
    // A window without a class record has no default procedure of its own.
    result = HasClassRecord(data) ? cls->lpfnDefault(hWnd, uMsg, wParam, lParam)
                                  : win::DefWindowProcA(hWnd, uMsg, wParam, lParam);
  }
  CleanUpAtNcDestroy(hWnd, uMsg);
  return result;
}

extern "C" win::LRESULT CALLBACK KupDpmDialogWindowProc(win::HWND hWnd, win::UINT uMsg,
                                                        win::WPARAM wParam, win::LPARAM lParam) {
  KupDpmWndData* data = KupDpmGetWndData(hWnd);
  if (data && !data->lpClass) {
    TakeOverClass(data);
    data->dwFlags = KUPDPM_WF_DIALOG;
    if (HasClassRecord(data)) {
      KupDpmClass* cls = data->lpClass;
      data->dwFlags |= cls->dwCreateFlags;
      cls->dwCreateFlags = 0;
      if (cls->fModeless == 1) {
        KupDpmAddModeless(hWnd);
        cls->fModeless = 0;
      }
    }
  }
  win::LRESULT result;
  if (!HasClassRecord(data)) {
    result = win::DefDlgProcA(hWnd, uMsg, wParam, lParam);
  } else {
    const KupDpmClass* cls = data->lpClass;
    const win::WNDPROC proc = cls->lpfnHook ? cls->lpfnHook : cls->lpfnDefault;
    result = proc(hWnd, uMsg, wParam, lParam);
  }
  CleanUpAtNcDestroy(hWnd, uMsg);
  return result;
}

extern "C" win::INT_PTR CALLBACK KupDpmDialogProc(win::HWND hWnd, win::UINT uMsg,
                                                  win::WPARAM wParam, win::LPARAM lParam) {
  if (uMsg == win::WM_INITDIALOG) kupdll::PrepareDialog(hWnd);
  KupDpmWndData* data = KupDpmGetWndData(hWnd);
  const KupDpmHandler handler = kupdll::FindHandler(uMsg, wParam, lParam, ClassOf(data));
  if (!handler) return 0;  // the dialog manager does the default processing
  win::LRESULT result = 0;
  if (!RunHandler(handler, data, hWnd, uMsg, wParam, lParam, &result)) return 0;
  if (uMsg == win::WM_INITDIALOG && result == -1) KupDpmEndDialog(hWnd, -1);
  return result;
}
