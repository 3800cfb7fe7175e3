// LEMCMN32.DLL's export table: each numbered operation of namespace lemcmn
// under its C name (lemcmn32.h), for the ordinals of lemcmn32.def.
#include "host/progress/progress.h"
#include "host/progress/win32/lemcmn32.h"

extern "C" {
// A null result means no display was opened; the calls below answer a null handle with 0.
HANDLE LemCmnOpen(HWND owner, const char* caption, const char* file, const char* protocol,
                  DWORD done, DWORD size, UINT cancelMsg) {
  return lemcmn::Open(owner, caption, file, protocol, done, size, cancelMsg);
}
// The last three ints are passed on but never read; a size of 0xFFFFFFFF keeps the size already
// shown.
int LemCmnUpdate(HANDLE display, DWORD done, DWORD sizeOrUnchanged, int a, int b, int c) {
  return lemcmn::Update(display, done, sizeOrUnchanged, a, b, c);
}
// Ends the handle's life: it must not be used after this returns 1.
int LemCmnClose(HANDLE display) { return lemcmn::Close(display); }
// Batch numbers set earlier survive this call, so LemCmnBatch can come first.
int LemCmnNewFile(HANDLE display, const char* caption, const char* file, const char* protocol,
                  DWORD done, DWORD size) {
  return lemcmn::NewFile(display, caption, file, protocol, done, size);
}
// The count is added to the bytes done, not put in their place.
int LemCmnAdvance(HANDLE display, LONG count) { return lemcmn::Advance(display, count); }
// With filesBefore 1 and filesTotal 4 the display reads "file 2 of 4".
int LemCmnBatch(HANDLE display, DWORD filesBefore, DWORD filesTotal, std::int64_t bytesBefore,
                std::int64_t bytesTotal) {
  return lemcmn::Batch(display, filesBefore, filesTotal, bytesBefore, bytesTotal);
}
}
