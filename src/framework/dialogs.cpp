// Framework dialogs and message loops. A dialog is created like a window:
// its class record, parameter and extra flags are handed over to the
// dialog class's window procedure through lpCreatingClass. A modal dialog
// runs in the dialog manager; a modeless one that is to be waited for runs
// in KupDpmModalLoop, which KupDpmEndDialog ends with a thread message.
#include "framework/framework_internal.h"

namespace {

// Hands the class over and settles the flags; returns the flags.
win::DWORD HandOver(KupDpmClass* cls, const char* templateName, void* param, win::DWORD flags) {
  if ((flags & KUPDPM_FRAMED) && kupdll::ShownWithoutFrame(hKupDpmModule, templateName)) {
    flags &= ~KUPDPM_FRAMED;
  }
  if (cls) {
    cls->lpCreateParam = param;
    cls->dwCreateFlags = flags;
  }
  lpCreatingClass = cls ? cls : kKupDpmNoClass;
  return flags;
}

}  // namespace

win::INT_PTR KupDpmDialogBox(KupDpmClass* cls, const char* templateName, win::HWND owner,
                             void* param, win::DWORD flags) {
  if (!hKupDpmModule) return -1;
  HandOver(cls, templateName, param, flags);
  return kupdll::RunDialog(hKupDpmModule, templateName, owner, lpfnDialogProc,
                           reinterpret_cast<win::LPARAM>(param));
}

win::INT_PTR KupDpmDialogBoxMap(const KupDpmMsgEntry* map, const char* templateName,
                                win::HWND owner, void* param, win::DWORD flags) {
  KupDpmClass* cls = KupDpmRegisterDialogClass(map, nullptr);
  if (!cls) return -1;
  const win::INT_PTR result = KupDpmDialogBox(cls, templateName, owner, param, flags);
  kupdll::FreeClassRecord(cls);
  return result;
}

win::HWND KupDpmCreateDialog(KupDpmClass* cls, const char* templateName, win::HWND owner,
                             void* param, win::DWORD flags) {
  if (!hKupDpmModule) return nullptr;
  HandOver(cls, templateName, param, flags);
  if (cls) cls->fModeless = 1;
  return kupdll::CreateModelessDialog(hKupDpmModule, templateName, owner, lpfnDialogProc,
                                      reinterpret_cast<win::LPARAM>(param));
}

int KupDpmEndDialog(win::HWND dlg, win::INT_PTR result) {
  if (!win::IsWindow(dlg)) return 1;
  KupDpmWndData* data = KupDpmGetWndData(dlg);
  if (!data || (data->dwFlags & KUPDPM_WF_ENDING)) return 1;
  data->dwFlags |= KUPDPM_WF_ENDING;
  if (KupDpmIsModelessDialog(dlg)) {
    const win::BOOL destroyed = win::DestroyWindow(KupDpmGetFrame(dlg));
    kupdll::PostModalEnd(result);
    return destroyed ? 1 : 0;
  }
  win::EndDialog(dlg, result);
  return 1;
}

int KupDpmMessageLoop(std::intptr_t argument) {
  if (!hKupDpmModule) return -1;
  kupdll::AppRecord* app = kupdll::GetAppRecord();
  if (!app) return -1;
  win::MSG msg{};
  while (win::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    kupdll::TranslateAndDispatch(&msg, app, argument);
  }
  kupdll::EndAppLoop();
  return static_cast<int>(msg.wParam);
}

win::INT_PTR KupDpmModalLoop(win::HWND owner, std::intptr_t argument) {
  if (!hKupDpmModule) return -1;
  kupdll::AppRecord* app = kupdll::GetAppRecord();
  if (!app) return -1;
  if (owner) win::EnableWindow(owner, win::FALSE);
  win::MSG msg{};
  for (;;) {
    const win::BOOL got = win::GetMessageA(&msg, nullptr, 0, 0);
    if (got < 0) break;
    if (got == 0) {
      // The application is quitting: leave WM_QUIT for the main loop. The
      // owner stays disabled; the application is going away.
      win::PostQuitMessage(static_cast<int>(msg.wParam));
      return -1;
    }
    kupdll::TranslateAndDispatch(&msg, app, argument);
    if (!msg.hwnd && msg.message == kupdll::ModalEndMessage()) break;
  }
  if (owner && win::IsWindow(owner)) win::EnableWindow(owner, win::TRUE);
  return static_cast<win::INT_PTR>(msg.wParam);
}
