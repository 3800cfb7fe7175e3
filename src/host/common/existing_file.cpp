// The existing-file question: the four-choice dialog of the library's
// module, run through the framework; the pressed button is the answer.
#include "framework/kupdpm.h"
#include "host/common/common.h"
#include "resources/resources.h"

namespace tavcmn {
namespace {

win::LRESULT OnChoice(KupDpmMsg* msg, void*) {
  KupDpmEndDialog(msg->hWnd, win::LOWORD(msg->wParam));
  return 1;
}

// Closing the dialog without a choice cancels the reception of this file:
// the one answer that neither touches the existing file nor writes into it.
constexpr int kCancelReception = 4;

win::LRESULT OnClose(KupDpmMsg* msg, void*) {
  KupDpmEndDialog(msg->hWnd, kCancelReception);
  return 1;
}

// Buttons 1 overwrite, 2 continue, 3 change the name, 4 cancel.
const KupDpmMsgEntry kChoiceMap[] = {
    {win::WM_CLOSE, KUPDPM_ANY_WPARAM, OnClose, 0},
    {win::WM_COMMAND, KupDpmWParam(1), OnChoice, 0},
    {win::WM_COMMAND, KupDpmWParam(2), OnChoice, 0},
    {win::WM_COMMAND, KupDpmWParam(3), OnChoice, 0},
    {win::WM_COMMAND, KupDpmWParam(4), OnChoice, 0},
    {0, 0, nullptr, 0},
};

}  // namespace

// common library, ordinal 3
int AskExistingFile(win::HWND owner) {
  return static_cast<int>(KupDpmDialogBoxMap(
      kChoiceMap, win::MAKEINTRESOURCEA(IDD_TAVZMD_FILESELECT), owner, nullptr, 0));
}

}  // namespace tavcmn
