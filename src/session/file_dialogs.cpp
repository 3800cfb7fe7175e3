// The open and save dialogs through which the user picks the file of an
// XMODEM transfer or a ZMODEM send, and the opening of the chosen file.
#include <cstring>

#include "framework/kupdpm.h"
#include "resources/resources.h"
#include "session/incoming_file.h"
#include "session/services.h"

int TavZmdFileDialog(int save, win::HWND owner, const char* initialDirectory) {
  TempBlockList blocks;
  char* filter = blocks.TakeAs<char>(kPathSize);
  char* title = blocks.TakeAs<char>(kPathSize);
  char* initialDir = blocks.TakeAs<char>(kPathSize);
  if (!filter || !title || !initialDir) return 0;
  const win::HINSTANCE module = TavZmdModule();

  // The filter text keeps its parts apart with bars; the dialog wants NULs.
  std::memset(filter, 0, kPathSize);
  win::LoadStringA(module, IDS_FILE_FILTER, filter, kPathSize - 1);
  for (char* c = filter; *c; ++c) {
    if (*c == '|') *c = '\0';
  }
  win::LoadStringA(module, IDS_SAVE_TITLE, title, kPathSize);
  std::strncpy(initialDir, initialDirectory ? initialDirectory : "", kPathSize - 1);
  initialDir[kPathSize - 1] = '\0';

  win::OPENFILENAMEA ofn{};
  ofn.lStructSize = win::OPENFILENAME_SIZE_VERSION_400;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = TavZmdData.szFilePath;
  ofn.nMaxFile = kPathSize;
  ofn.lpstrInitialDir = initialDir;
  if (!save) {
    ofn.Flags = win::OFN_PATHMUSTEXIST | win::OFN_FILEMUSTEXIST;
    return win::GetOpenFileNameA(&ofn) == 1;
  }
  ofn.lpstrTitle = title;
  ofn.Flags = win::OFN_PATHMUSTEXIST | win::OFN_OVERWRITEPROMPT;
  return win::GetSaveFileNameA(&ofn) == 1;
}

namespace {

int OpenChosen(win::UINT style) {
  win::OFSTRUCT of{};
  TavZmdData.hFile = win::OpenFile(TavZmdData.szFilePath, &of, style);
  return TavZmdData.hFile != win::HFILE_ERROR;
}

}  // namespace

int TavZmdSelectSendFile(win::HWND hWndParent, const char* lpszDir) {
  if (!TavZmdFileDialog(0, hWndParent, lpszDir)) return 0;
  return OpenChosen(win::OF_READ);
}

int TavZmdSelectRecvFile(win::HWND hWndParent, const char* lpszDir, IncomingFile* in) {
  if (!TavZmdFileDialog(1, hWndParent, lpszDir)) return 0;
  if (std::strlen(TavZmdData.szFilePath) >= sizeof TavZmdData.szWorkPath) return 0;
  std::strcpy(TavZmdData.szWorkPath, TavZmdData.szFilePath);
  in->szPartPath[0] = '\0';
  // A device or pipe the user names is written as it is: nothing stands in
  // for it, and nothing may replace it.
  if (TavZmdNotPlainFile(TavZmdData.szWorkPath)) return OpenChosen(win::OF_WRITE);
  if (TavZmdOpenFreshPart(in)) return 1;
  TavZmdData.hFile = win::HFILE_ERROR;
  return 0;
}
