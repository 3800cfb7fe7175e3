// KUPDLL32.DLL's export table: each numbered operation of namespace kupdll
// under its C name (kupdll32.h), for the ordinals of kupdll32.def.
#include "host/base/win32/kupdll32.h"

extern "C" {
HANDLE KupDllCreateHeap(DWORD options, DWORD flags) { return kupdll::CreateHeap(options, flags); }
void* KupDllHeapAllocate(HANDLE heap, std::size_t size) { return kupdll::HeapAllocate(heap, size); }
int KupDllHeapRelease(HANDLE heap, void* block) { return kupdll::HeapRelease(heap, block); }
std::size_t KupDllHeapBlockSize(HANDLE heap, const void* block) {
  return kupdll::HeapBlockSize(heap, block);
}
kupdll::AppRecord* KupDllGetAppRecord(void) { return kupdll::GetAppRecord(); }
void KupDllEndAppLoop(void) { kupdll::EndAppLoop(); }
HINSTANCE KupDllBaseModule(void) { return kupdll::BaseModule(); }
KupDpmClass* KupDllCreateClassRecord(const KupDpmMsgEntry* map, const char* className, WNDPROC hook,
                                     WNDPROC defaultProc, HANDLE heap) {
  return kupdll::CreateClassRecord(map, className, hook, defaultProc, heap);
}
void KupDllFreeClassRecord(KupDpmClass* cls) { kupdll::FreeClassRecord(cls); }
KupDpmHandler KupDllFindHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, const KupDpmClass* cls) {
  return kupdll::FindHandler(uMsg, wParam, lParam, cls);
}
void KupDllTranslateAndDispatch(const MSG* msg, kupdll::AppRecord* app, std::intptr_t argument) {
  kupdll::TranslateAndDispatch(msg, app, argument);
}
LRESULT CALLBACK KupDllDialogDefaultProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return kupdll::DialogDefaultProc(hWnd, uMsg, wParam, lParam);
}
UINT KupDllModalEndMessage(void) { return kupdll::ModalEndMessage(); }
void KupDllPostModalEnd(INT_PTR result) { kupdll::PostModalEnd(result); }
INT_PTR KupDllRunDialog(HINSTANCE module, const char* templateName, HWND owner, DLGPROC proc,
                        LPARAM param) {
  return kupdll::RunDialog(module, templateName, owner, proc, param);
}
HWND KupDllCreateModelessDialog(HINSTANCE module, const char* templateName, HWND owner,
                                DLGPROC proc, LPARAM param) {
  return kupdll::CreateModelessDialog(module, templateName, owner, proc, param);
}
int KupDllShownWithoutFrame(HINSTANCE module, const char* templateName) {
  return kupdll::ShownWithoutFrame(module, templateName);
}
const char* KupDllModuleString(UINT stringId, HINSTANCE module) {
  return kupdll::ModuleString(stringId, module);
}
const char* KupDllDefaultReceiveDir(void) { return kupdll::DefaultReceiveDir(); }
void KupDllPrepareDialog(HWND hWnd) { kupdll::PrepareDialog(hWnd); }
void KupDllBeginMessageBox(void) { kupdll::BeginMessageBox(); }
void KupDllEndMessageBox(void) { kupdll::EndMessageBox(); }
}
