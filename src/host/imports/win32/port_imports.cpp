// The port library as the transfer library calls it on Windows: each
// operation of namespace tavhpt goes to TAVHPT32.DLL's export of the same
// number, which the import library made from tavhpt32.def binds by ordinal.
#include "host/port/win32/tavhpt32.h"

namespace tavhpt {

int EndCall(DWORD* a, DWORD* b) { return TavHptEndCall(a, b); }
int SendBytes(const void* buffer, DWORD count) { return TavHptSendBytes(buffer, count); }
int ReadBytes(void* buffer, DWORD count) { return TavHptReadBytes(buffer, count); }
int ReadByte() { return TavHptReadByte(); }
DCB* GetSettings() { return TavHptGetSettings(); }
int ApplySettings() { return TavHptApplySettings(); }
int StartTick(win::HWND window, DWORD id, int a, int b, int c, int d, int e) {
  return TavHptStartTick(window, id, a, b, c, d, e);
}
int StopTick(win::HWND window, DWORD id) { return TavHptStopTick(window, id); }
win::HWND SetNotifyWindow(win::HWND window, int reserved) {
  return TavHptSetNotifyWindow(window, reserved);
}
void SetTransferMode(DWORD mode) { TavHptSetTransferMode(mode); }
int QueueSize(DWORD* count, int kind) { return TavHptQueueSize(count, kind); }
DWORD PeekBytes(const unsigned char** data) { return TavHptPeekBytes(data); }
DWORD SkipBytes(DWORD count) { return TavHptSkipBytes(count); }
void HoldSends(bool hold) { TavHptHoldSends(hold ? 1 : 0); }
DWORD DropUnsent() { return TavHptDropUnsent(); }
DWORD DropWaiting() { return TavHptDropWaiting(); }
void KeepTaken(bool keep) { TavHptKeepTaken(keep ? 1 : 0); }
void PutBackKept() { TavHptPutBackKept(); }

}  // namespace tavhpt
