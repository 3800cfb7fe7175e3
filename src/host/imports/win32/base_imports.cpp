// The base library as the window framework calls it on Windows: each
// operation of namespace kupdll goes to KUPDLL32.DLL's export of the same
// number, which the import library made from kupdll32.def binds by ordinal.
#include "host/base/win32/kupdll32.h"

namespace kupdll {

// Passes each kupdll operation to its C-linkage export with the arguments in the same order,
// returns the result unchanged and keeps no state here. strings.cpp defines some of the same
// names, so one binary can link that file or this one, not both.
win::HHEAP CreateHeap(win::DWORD options, win::DWORD flags) {
  return KupDllCreateHeap(options, flags);
}
void* HeapAllocate(win::HHEAP heap, std::size_t size) { return KupDllHeapAllocate(heap, size); }
int HeapRelease(win::HHEAP heap, void* block) { return KupDllHeapRelease(heap, block); }
std::size_t HeapBlockSize(win::HHEAP heap, const void* block) {
  return KupDllHeapBlockSize(heap, block);
}
AppRecord* GetAppRecord() { return KupDllGetAppRecord(); }
void EndAppLoop() { KupDllEndAppLoop(); }
// The lookup has to run behind the export: it finds the module by the address of a variable there,
// and the same code here would give the caller's module.
win::HINSTANCE BaseModule() { return KupDllBaseModule(); }
KupDpmClass* CreateClassRecord(const KupDpmMsgEntry* map, const char* className, win::WNDPROC hook,
                               win::WNDPROC defaultProc, win::HHEAP heap) {
  return KupDllCreateClassRecord(map, className, hook, defaultProc, heap);
}
void FreeClassRecord(KupDpmClass* cls) { KupDllFreeClassRecord(cls); }
KupDpmHandler FindHandler(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam,
                          const KupDpmClass* cls) {
  return KupDllFindHandler(uMsg, wParam, lParam, cls);
}
void TranslateAndDispatch(const win::MSG* msg, AppRecord* app, std::intptr_t argument) {
  KupDllTranslateAndDispatch(msg, app, argument);
}
// CALLBACK must stay: on 32-bit x86 the callee pops the arguments, so a mismatch with the system's
// call would upset the stack.
win::LRESULT CALLBACK DialogDefaultProc(win::HWND hWnd, win::UINT uMsg, win::WPARAM wParam,
                                        win::LPARAM lParam) {
  return KupDllDialogDefaultProc(hWnd, uMsg, wParam, lParam);
}
win::UINT ModalEndMessage() { return KupDllModalEndMessage(); }
void PostModalEnd(win::INT_PTR result) { KupDllPostModalEnd(result); }
win::INT_PTR RunDialog(win::HINSTANCE module, const char* templateName, win::HWND owner,
                       win::DLGPROC proc, win::LPARAM param) {
  return KupDllRunDialog(module, templateName, owner, proc, param);
}
win::HWND CreateModelessDialog(win::HINSTANCE module, const char* templateName, win::HWND owner,
                               win::DLGPROC proc, win::LPARAM param) {
  return KupDllCreateModelessDialog(module, templateName, owner, proc, param);
}
int ShownWithoutFrame(win::HINSTANCE module, const char* templateName) {
  return KupDllShownWithoutFrame(module, templateName);
}
// The text belongs to a cache, so callers don't free it; a string that fails to load comes back
// empty, and that is cached too.
const char* ModuleString(win::UINT stringId, win::HINSTANCE module) {
  return KupDllModuleString(stringId, module);
}
// Each call refills one static buffer with the current directory, so copy the result to keep it.
const char* DefaultReceiveDir() { return KupDllDefaultReceiveDir(); }
void PrepareDialog(win::HWND hWnd) { KupDllPrepareDialog(hWnd); }
// Raises a count that EndMessageBox lowers, so every call needs its matching end.
void BeginMessageBox() { KupDllBeginMessageBox(); }
void EndMessageBox() { KupDllEndMessageBox(); }

}  // namespace kupdll
