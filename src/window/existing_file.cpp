// The existing-file question: the four-choice dialog (and two answers of ours) of the library's
// module, run through the framework; the pressed button is the answer.
#include "framework/kupdpm.h"
#include "resources/resources.h"
#include "session/upcalls.h"
#include "window/transfer_window.h"

namespace tavcmn {
namespace {

win::LRESULT OnChoice(KupDpmMsg* msg, void*) {
  KupDpmEndDialog(msg->hWnd, win::LOWORD(msg->wParam));
  return 1;
}

// Closing the dialog without a choice cancels the reception of this file:
// the one answer that neither touches the existing file nor writes into it.
constexpr int kCancelReception = kAnswerCancel;

win::LRESULT OnClose(KupDpmMsg* msg, void*) {
  KupDpmEndDialog(msg->hWnd, kCancelReception);
  return 1;
}

win::LRESULT OnSkip(KupDpmMsg* msg, void*) {
  KupDpmEndDialog(msg->hWnd, kAnswerCancel);
  return 1;
}

// The buttons carry the TavZmdExistingAnswer values.
const KupDpmMsgEntry kChoiceMap[] = {
    {win::WM_CLOSE, KUPDPM_ANY_WPARAM, OnClose, 0},
    {win::WM_COMMAND, KupDpmWParam(kAnswerOverwrite), OnChoice, 0},
    {win::WM_COMMAND, KupDpmWParam(kAnswerContinue), OnChoice, 0},
    {win::WM_COMMAND, KupDpmWParam(kAnswerRename), OnChoice, 0},
    {win::WM_COMMAND, KupDpmWParam(kAnswerCancel), OnChoice, 0},
    // Ours, beyond the dialog's buttons: answers a caller may give.
    {win::WM_COMMAND, KupDpmWParam(kAnswerBackup), OnChoice, 0},
    {win::WM_COMMAND, KupDpmWParam(kAnswerSkip), OnSkip, 0},
    {0, 0, nullptr, 0},
};

}  // namespace

int AskExistingFile(win::HWND owner) {
  return static_cast<int>(KupDpmDialogBoxMap(
      kChoiceMap, win::MAKEINTRESOURCEA(IDD_TAVZMD_FILESELECT), owner, nullptr, 0));
}

}  // namespace tavcmn
