// The progress display as the transfer library calls it on Windows: each
// operation of namespace lemcmn goes to LEMCMN32.DLL's export of the same
// number, which the import library made from lemcmn32.def binds by ordinal.
#include "host/progress/progress.h"
#include "host/progress/win32/lemcmn32.h"

namespace lemcmn {

HANDLE Open(win::HWND owner, const char* caption, const char* file, const char* protocol,
            DWORD done, DWORD size, win::UINT cancelMsg) {
  return LemCmnOpen(owner, caption, file, protocol, done, size, cancelMsg);
}
int Update(HANDLE display, DWORD done, DWORD sizeOrUnchanged, int a, int b, int c) {
  return LemCmnUpdate(display, done, sizeOrUnchanged, a, b, c);
}
int Close(HANDLE display) { return LemCmnClose(display); }
int NewFile(HANDLE display, const char* caption, const char* file, const char* protocol, DWORD done,
            DWORD size) {
  return LemCmnNewFile(display, caption, file, protocol, done, size);
}
int Advance(HANDLE display, LONG count) { return LemCmnAdvance(display, count); }
int Batch(HANDLE display, DWORD filesBefore, DWORD filesTotal, std::int64_t bytesBefore,
          std::int64_t bytesTotal) {
  return LemCmnBatch(display, filesBefore, filesTotal, bytesBefore, bytesTotal);
}

}  // namespace lemcmn
