// Start-up, class registration and window creation. A class registered
// with a map gets a class record of the base library and the framework's
// window procedure; creating a window hands the record and the window's
// parameter over to that procedure through lpCreatingClass.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "framework/framework_internal.h"

// Registration builds a class record from the caller's map and window procedure, then registers
// the system class with a framework procedure in that one's place. Creation stores the parameter
// in the record and points lpCreatingClass at it, so that the window's first message can pick up
// both. Until KupDpmInit has set the module handle, registering and creating fail. The default
// dialog class is shared by its records and registered on first need.
win::HINSTANCE hKupDpmModule = nullptr;
win::DLGPROC lpfnDialogProc = nullptr;

namespace {

constexpr const char* kDialogClassName = "KupDlg";
// The dialog manager's own bytes of every dialog window.
constexpr int kDialogExtraBytes = 30;
// CS_DBLCLKS | CS_SAVEBITS | CS_BYTEALIGNWINDOW
constexpr win::UINT kDialogClassStyle = 0x2808;

int fDialogClass = 0;

#if defined(_WIN32)
// Japan time for the C library's local-time conversions; putenv keeps the
// text, so it must live as long as the process. Only the Windows DLL does
// this: on Linux the library is a guest in its host's process and leaves
// the environment (which the host's children inherit) alone; nothing here
// converts to local time, file times are seconds since 1970 UTC.
char kTimeZone[] = "TZ=JST-9";
#endif

KupDpmClass* MakeDialogRecord(const KupDpmMsgEntry* map, win::WNDCLASSA* description,
                              win::WNDPROC hook) {
  if (!hKupDpmModule || !map) return nullptr;
  win::WNDCLASSA defaults;
  win::WNDCLASSA* wc = description ? description : KupDpmDefaultDialogClass(&defaults);
  // The record has to be built first: KupDpmRegisterWndClass overwrites lpfnWndProc in this same
  // description, and the caller's procedure would be lost. The hook counts only when there is no
  // description.
  KupDpmClass* cls = kupdll::CreateClassRecord(map, wc->lpszClassName,
                                               description ? description->lpfnWndProc : hook,
                                               kupdll::DialogDefaultProc, KupDpmGetHeap());
  if (!cls) return nullptr;
  // A second map on the default class needs just its own record; a caller's description goes on to
  // registration each time.
  if (!description && fDialogClass) return cls;
  if (!KupDpmRegisterWndClass(wc, KupDpmDialogWindowProc, kDialogExtraBytes)) return nullptr;
  if (!description) fDialogClass = 1;
  return cls;
}

}  // namespace

int KupDpmInit(win::HINSTANCE module) {
  if (hKupDpmModule) return 1;
#if defined(_WIN32)
  putenv(kTimeZone);
  tzset();
#endif
  hKupDpmModule = module;
  lpfnDialogProc = KupDpmDialogProc;
  return 1;
}

win::HINSTANCE KupDpmGetInstance() { return hKupDpmModule; }

int KupDpmRegisterWndClass(win::WNDCLASSA* description, win::WNDPROC proc, int extraBytes) {
  if (!hKupDpmModule || !description) return 0;
  if (!description->hInstance) description->hInstance = hKupDpmModule;
  // The description is changed in place: procedure and extra bytes come from the arguments,
  // whatever the caller had put there.
  description->lpfnWndProc = proc;
  description->cbWndExtra = extraBytes;
  win::WNDCLASSA existing;
  // A name already registered for this instance counts as success, and the existing class stays as
  // it is.
  if (win::GetClassInfoA(description->hInstance, description->lpszClassName, &existing)) return 1;
  return win::RegisterClassA(description) != 0;
}

KupDpmClass* KupDpmRegisterClass(const KupDpmMsgEntry* map, win::WNDCLASSA* description) {
  if (!hKupDpmModule || !map || !description) return nullptr;
  KupDpmClass* cls =
      kupdll::CreateClassRecord(map, description->lpszClassName, description->lpfnWndProc,
                                win::DefWindowProcA, KupDpmGetHeap());
  if (!cls) return nullptr;
  // A failed registration leaves the record with the base library.
  if (!KupDpmRegisterWndClass(description, KupDpmWindowProc, 0)) return nullptr;
  return cls;
}

int KupDpmUnregisterClass(KupDpmClass* cls) {
  if (!hKupDpmModule || !cls) return 0;
  // The name is read from the record, so the record is freed afterwards. It is freed whether or
  // not the system drops the class; the result reports only the latter.
  const int unregistered = win::UnregisterClassA(cls->szClassName, hKupDpmModule);
  kupdll::FreeClassRecord(cls);
  return unregistered ? 1 : 0;
}

win::WNDCLASSA* KupDpmDefaultDialogClass(win::WNDCLASSA* description) {
  *description = win::WNDCLASSA{};
  // The instance stays null here, and KupDpmRegisterWndClass fills in the framework's module.
  description->style = kDialogClassStyle;
  description->lpfnWndProc = KupDpmDialogWindowProc;
  description->cbWndExtra = kDialogExtraBytes;
  description->hCursor = win::LoadCursorA(nullptr, win::IDC_ARROW);
  description->hIcon = win::LoadIconA(nullptr, win::IDI_APPLICATION);
  description->lpszClassName = kDialogClassName;
  return description;
}

KupDpmClass* KupDpmRegisterDialogClass(const KupDpmMsgEntry* map, win::WNDCLASSA* description) {
  return MakeDialogRecord(map, description, nullptr);
}

KupDpmClass* KupDpmRegisterDialogClassProc(const KupDpmMsgEntry* map, win::WNDPROC hook) {
  return MakeDialogRecord(map, nullptr, hook);
}

int KupDpmGetDialogClass(win::WNDCLASSA* description) {
  if (!hKupDpmModule) return 0;
  if (!fDialogClass) {
    win::WNDCLASSA defaults;
    if (!KupDpmRegisterWndClass(KupDpmDefaultDialogClass(&defaults), KupDpmDialogWindowProc,
                                kDialogExtraBytes)) {
      return 0;
    }
    fDialogClass = 1;
  }
  // With no description to fill, the call just makes sure that the class exists.
  if (!description) return 1;
  if (!win::GetClassInfoA(hKupDpmModule, kDialogClassName, description)) return 0;
  description->lpszClassName = nullptr;
  // Left in place, the framework's own procedure would be taken for the caller's when this
  // description is passed to KupDpmRegisterDialogClass.
  description->lpfnWndProc = nullptr;
  return 1;
}

win::HWND KupDpmCreateWindowEx(win::DWORD exStyle, KupDpmClass* cls, const char* title,
                               win::DWORD style, win::HWND parent, win::HMENU menu, void* param) {
  if (!hKupDpmModule || !cls) return nullptr;
  // The hand-over comes before CreateWindowExA because the window's first messages arrive inside
  // that call. Taking over clears the record's parameter, so it is set anew for each window.
  cls->lpCreateParam = param;
  lpCreatingClass = cls;
  return win::CreateWindowExA(exStyle, cls->szClassName, title, style, win::CW_USEDEFAULT,
                              win::CW_USEDEFAULT, win::CW_USEDEFAULT, win::CW_USEDEFAULT, parent,
                              menu, hKupDpmModule, param);
}

win::HWND KupDpmCreateWindow(KupDpmClass* cls, const char* title, win::DWORD style,
                             win::HWND parent, win::HMENU menu, void* param) {
  return KupDpmCreateWindowEx(0, cls, title, style, parent, menu, param);
}

// Does the hand-over alone, for a window the caller creates by other means. That creation should
// follow at once, since another hand-over replaces lpCreatingClass.
int KupDpmSetCreateParam(KupDpmClass* cls, void* param) {
  if (!hKupDpmModule || !cls) return 0;
  cls->lpCreateParam = param;
  lpCreatingClass = cls;
  return 1;
}
