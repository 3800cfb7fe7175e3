// The ZMODEM send entry point: the user picks the file, the transfer window
// is made and the session is opened with ZRQINIT; the sender engine
// (zmodem/zmodem_send.cpp) takes over at the first tick.
#include <cstring>

#include "api/entry_points.h"
#include "session/tavzmd_data.h"
#include "window/transfer_window.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zmodem_send.h"

namespace {

// ZMODEM's positions are unsigned 32-bit: a file of 4 GiB or more (or one
// whose length cannot be told) is refused before anything is sent. The
// refusal is recorded as the transfer's result.
bool RefuseOversizedFile() {
  const std::int64_t size = TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_END);
  TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_BEGIN);
  if (size >= 0 && size <= kLargestFile) return false;
  TavZmdResultBegin(PRT_ZMODEM_S);
  TavZmdRecordEnd(TAVZMD_REFUSED);
  TavZmdCurrentResult().filesRefused = 1;
  TavZmdCurrentResult().reason = TAVZMD_REASON_TOO_LARGE;
  TavZmdResultFinish(TavZmdZS_AnnouncedName(TavZmdData.szFilePath));
  win::_lclose(TavZmdData.hFile);
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
  return true;
}

// The session opens with the file in hFile: the window, then ZRQINIT.
int Open(win::HWND hWndParent, const char* lpszDir) {
  TavZmdData.nPrtMode = PRT_ZMODEM_S;
  TavZmdSettleDir(lpszDir);
  TavZmdInstallUpcalls();
  const int created = TavZmdCreateWindow(hWndParent);
  TavZmdSendHeader(ZHEX, ZRQINIT, nullptr);
  TavZmdData.wWork = kZsBeforeEof;
  return created;
}

}  // namespace

extern "C" int TavZmdZMODEM_S(win::HWND hWndParent, const char* lpszDir) {
  if (TavZmdData.hWnd) return 0;
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
  if (!TavZmdSelectSendFile(hWndParent, lpszDir)) return 0;
  if (RefuseOversizedFile()) return 0;
  return Open(hWndParent, lpszDir);
}

// Ours: the files in one session, each offered once the receiver has ended
// the one before (taken or skipped), then one ZFIN. The first file must
// open; later ones that cannot are counted refused and passed over.
extern "C" int TavZmdZMODEM_SBatch(win::HWND hWndParent, const char* const* paths, int count) {
  if (TavZmdData.hWnd || paths == nullptr || count <= 0 || paths[0] == nullptr) return 0;
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
  if (std::strlen(paths[0]) >= static_cast<std::size_t>(kFilePathSize)) return 0;
  std::strcpy(TavZmdData.szFilePath, paths[0]);
  win::OFSTRUCT of{};
  TavZmdData.hFile = win::OpenFile(paths[0], &of, win::OF_READ);
  if (TavZmdData.hFile == win::HFILE_ERROR) {
    TavZmdData.hFile = 0;
    return 0;
  }
  if (RefuseOversizedFile()) return 0;
  const int created = Open(hWndParent, "");
  if (created) TavZmdZS_SetBatch(paths + 1, count - 1);
  return created;
}
