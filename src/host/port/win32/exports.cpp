// TAVHPT32.DLL's export table: each numbered operation of namespace tavhpt
// under its C name (tavhpt32.h), for the ordinals of tavhpt32.def.
#include "host/port/win32/tavhpt32.h"

extern "C" {
// Needs no open port: it zeroes whichever of the two counts is given and returns 1.
int TavHptEndCall(DWORD* a, DWORD* b) { return tavhpt::EndCall(a, b); }
int TavHptSendBytes(const void* buffer, DWORD count) { return tavhpt::SendBytes(buffer, count); }
// 0 means that nothing waits for now; -1 means no port, a null buffer with a nonzero count, or a
// lost line whose queue is already empty.
int TavHptReadBytes(void* buffer, DWORD count) { return tavhpt::ReadBytes(buffer, count); }
int TavHptReadByte(void) { return tavhpt::ReadByte(); }
// Not null even without a port: the caller then gets a detached record.
tavhpt::DCB* TavHptGetSettings(void) { return tavhpt::GetSettings(); }
int TavHptApplySettings(void) { return tavhpt::ApplySettings(); }
// Only `window` and `id` have an effect; the five numbers are ignored and the period is fixed.
int TavHptStartTick(HWND window, DWORD id, int a, int b, int c, int d, int e) {
  return tavhpt::StartTick(window, id, a, b, c, d, e);
}
int TavHptStopTick(HWND window, DWORD id) { return tavhpt::StopTick(window, id); }
HWND TavHptSetNotifyWindow(HWND window, int reserved) {
  return tavhpt::SetNotifyWindow(window, reserved);
}
void TavHptSetTransferMode(DWORD mode) { tavhpt::SetTransferMode(mode); }
int TavHptQueueSize(DWORD* count, int kind) { return tavhpt::QueueSize(count, kind); }
DWORD TavHptPeekBytes(const unsigned char** data) { return tavhpt::PeekBytes(data); }
DWORD TavHptSkipBytes(DWORD count) { return tavhpt::SkipBytes(count); }
void TavHptHoldSends(int hold) { tavhpt::HoldSends(hold != 0); }
DWORD TavHptDropUnsent(void) { return tavhpt::DropUnsent(); }
DWORD TavHptDropWaiting(void) { return tavhpt::DropWaiting(); }
// Either value empties what was kept, so bytes to be restored must be put back before keeping is
// switched off.
void TavHptKeepTaken(int keep) { tavhpt::KeepTaken(keep != 0); }
void TavHptPutBackKept(void) { tavhpt::PutBackKept(); }
}
