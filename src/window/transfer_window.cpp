// The transfer window: one hidden pop-up per transfer, bound through its
// class to TavZmdMsgMap.
//
// Theory of operation: creating the window takes the port over (the window
// becomes the port's notification window, NUL bytes are kept, the event
// character is cleared), tells the port the transfer mode, opens the
// progress display and starts the port's tick. Each tick becomes one data
// notification posted to the window itself, which the map routes by the
// protocol mode in wParam to the running engine; so every engine is stepped
// once per tick whether or not bytes arrived. Any end is a WM_CLOSE; the
// window's destruction undoes everything creation did, tells the port's
// previous window the transfer is over and clears the session record.
#include "window/transfer_window.h"

#include <cstring>

#include "host/port/port.h"
#include "host/progress/progress.h"
#include "session/services.h"
#include "session/upcalls.h"
#include "xmodem/xmodem.h"
#include "xmodem/ymodem.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zmodem_receive.h"
#include "zmodem/zmodem_send.h"

namespace {

constexpr const char* kClassName = "TavZmdHidden";
constexpr int kTakeOver = 2;
constexpr int kHandBack = 1;

// Registered at the first transfer and kept for the library's lifetime.
KupDpmClass* pTavZmdClass = nullptr;

// The window is never shown, so it is never restored from an icon either.
win::LRESULT TavZmdOnQueryOpen(KupDpmMsg*, void*) { return 0; }

win::LRESULT TavZmdZR_Notify(KupDpmMsg* msg, void*) {
  TavZmdZR_OnNotify(msg);
  return 0;
}

// The sender's step has returned when it asks for the hand-over, which
// destroys this window and starts the XMODEM transfer.
win::LRESULT TavZmdZS_Notify(KupDpmMsg* msg, void*) {
  const ZsStep step = TavZmdZS_OnNotify(msg);
  if (step != kZsStepDone) {
    TavZmdUp().handOverToXmodem(msg->hWnd, step == kZsHandOverNak
                                               ? static_cast<unsigned char>(NAK)
                                               : static_cast<unsigned char>('C'));
  }
  return 0;
}

// Modes 20 and 23 name both directions; a notification of theirs drives
// nothing while another mode runs.
win::LRESULT TavZmdY_Notify(KupDpmMsg* msg, void* param) {
  if (TavZmdData.nPrtMode != PRT_YMODEM && TavZmdData.nPrtMode != PRT_YMODEM_G) return 0;
  return TavZmdYS_Running() ? TavZmdYS_OnNotify(msg, param) : TavZmdXR_OnNotify(msg, param);
}

win::DWORD ReceiveQueued() {
  win::DWORD count = 0;
  if (!tavhpt::QueueSize(&count, tavhpt::KND_TAVHPT_RECVQUE)) count = 0;
  return count;
}

bool RegisterTransferClass() {
  if (pTavZmdClass) return true;
  win::WNDCLASSA wc{};
  wc.hInstance = TavZmdModule();
  wc.hIcon = win::LoadIconA(nullptr, win::IDI_APPLICATION);
  wc.hCursor = win::LoadCursorA(nullptr, win::IDC_ARROW);
  wc.lpszClassName = kClassName;
  pTavZmdClass = KupDpmRegisterClass(TavZmdMsgMap, &wc);
  return pTavZmdClass != nullptr;
}

}  // namespace

using tavhpt::MSG_CARRIER;
using tavhpt::MSG_DATA;
using tavhpt::MSG_TICK;

const KupDpmMsgEntry TavZmdMsgMap[] = {
    {win::WM_CREATE, KUPDPM_ANY_WPARAM, TavZmdOnCreate, 0},
    {win::WM_CLOSE, KUPDPM_ANY_WPARAM, TavZmdOnClose, 0},
    {win::WM_DESTROY, KUPDPM_ANY_WPARAM, TavZmdOnDestroy, 0},
    {win::WM_QUERYOPEN, KUPDPM_ANY_WPARAM, TavZmdOnQueryOpen, 0},
    {MSG_DATA, KupDpmWParam(PRT_XMODEM_SUM_R), TavZmdXR_OnNotify, 0},
    {MSG_DATA, KupDpmWParam(PRT_XMODEM_CRC_R), TavZmdXR_OnNotify, 0},
    {MSG_DATA, KupDpmWParam(PRT_XMODEM_1K_R), TavZmdXR_OnNotify, 0},
    {MSG_DATA, KupDpmWParam(PRT_XMODEM_SUM_S), TavZmdXS_OnNotify, 0},
    {MSG_DATA, KupDpmWParam(PRT_XMODEM_CRC_S), TavZmdXS_OnNotify, 0},
    {MSG_DATA, KupDpmWParam(PRT_XMODEM_1K_S), TavZmdXS_OnNotify, 0},
    {MSG_DATA, KupDpmWParam(PRT_ZMODEM_R), TavZmdZR_Notify, 0},
    {MSG_DATA, KupDpmWParam(PRT_ZMODEM_S), TavZmdZS_Notify, 0},
    {MSG_DATA, KupDpmWParam(PRT_YMODEM), TavZmdY_Notify, 0},
    {MSG_DATA, KupDpmWParam(PRT_YMODEM_G), TavZmdY_Notify, 0},
    {MSG_DATA, KupDpmWParam(PRT_DUMMY), TavZmdOnDummyNotify, 0},
    {MSG_TICK, KupDpmWParam(kTickId), TavZmdOnDNOTIFY_ZT, 0},
    {win::WM_TIMER, KUPDPM_ANY_WPARAM, TavZmdOnTimer, 0},
    {MSG_CARRIER, KUPDPM_ANY_WPARAM, TavZmdCdState, 0},
    {kCancelMsg, KUPDPM_ANY_WPARAM, TavZmdOnCancel, 0},
    {0, 0, nullptr, 0},
};

int TavZmdCreateWindow(win::HWND hWndParent) {
  if (!RegisterTransferClass()) return 0;
  if (TavZmdData.hWnd) return 1;
  TavZmdResultBegin(TavZmdData.nPrtMode);
  TavZmdResetTimeOuts();
  const win::HWND hWnd =
      KupDpmCreateWindow(pTavZmdClass, kClassName, win::WS_POPUP, hWndParent, nullptr, nullptr);
  if (!hWnd) return 0;
  TavZmdData.hWnd = hWnd;
  return 1;
}

int TavZmdSwitchPort(int nHow) {
  tavhpt::DCB* dcb = tavhpt::GetSettings();
  if (nHow == kTakeOver) {
    TavZmdData.hOriginalWnd = tavhpt::SetNotifyWindow(TavZmdData.hWnd, 0);
    dcb->Flags &= ~tavhpt::DCB_fNull;
    TavZmdData.cSavedPortFlag = static_cast<win::BYTE>(dcb->EvtChar);
    dcb->EvtChar = 0;
    tavhpt::ApplySettings();
    return 1;
  }
  if (nHow == kHandBack) {
    tavhpt::SetNotifyWindow(TavZmdData.hOriginalWnd, 0);
    dcb->Flags |= tavhpt::DCB_fNull;
    dcb->EvtChar = static_cast<char>(TavZmdData.cSavedPortFlag);
    tavhpt::ApplySettings();
    return 1;
  }
  return 0;
}

win::LRESULT TavZmdOnCreate(KupDpmMsg* msg, void*) {
  TavZmdSetDispText();
  TavZmdData.hWnd = msg->hWnd;
  TavZmdSwitchPort(kTakeOver);
  tavhpt::SetTransferMode(static_cast<win::DWORD>(TavZmdData.nPrtMode));
  TavZmdData.hProgress =
      lemcmn::Open(msg->hWnd, TavZmdData.szStatus, TavZmdData.szFilePath, TavZmdData.szProtocol,
                   TavZmdData.lDoneSize, TavZmdData.lFileSize, TavZmdData.nCancelMsg);
  if (!TavZmdData.hProgress) {
    TavZmdSwitchPort(kHandBack);
    return -1;
  }
  // Without a tick only the port's own notifications drive the engines.
  tavhpt::StartTick(msg->hWnd, kTickId, 1, 1, 1, 0, 0);
  return 0;
}

win::LRESULT TavZmdOnClose(KupDpmMsg* msg, void*) {
  win::DestroyWindow(msg->hWnd);
  return 0;
}

win::LRESULT TavZmdOnDestroy(KupDpmMsg* msg, void*) {
  // Every reader and engine starts empty at the next transfer.
  TavZmdHeaderReset();
  TavZmdDataSubReset();
  TavZmdXR_Reset();
  TavZmdXS_Reset();
  TavZmdYS_Reset();
  TavZmdZR_Reset();
  TavZmdZS_Reset();

  lemcmn::Close(TavZmdData.hProgress);
  win::_lclose(TavZmdData.hFile);
  TavZmdData.hFile = 0;
  TavZmdSwitchPort(kHandBack);
  tavhpt::StopTick(msg->hWnd, kTickId);
  tavhpt::SetTransferMode(0);

  // The outcome is settled before the caller hears of the end.
  TavZmdResultFinish(TavZmdData.szFilePath);
  const win::DWORD waiting = ReceiveQueued();
  win::SendMessageA(TavZmdData.hOriginalWnd, MSG_DATA, 0, win::LOWORD(waiting));

  win::DWORD a = 0;
  win::DWORD b = 0;
  tavhpt::EndCall(&a, &b);
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
  return 0;
}

win::LRESULT TavZmdOnDNOTIFY_ZT(KupDpmMsg* msg, void*) {
  const win::DWORD waiting = ReceiveQueued();
  win::PostMessageA(msg->hWnd, MSG_DATA, static_cast<win::WPARAM>(TavZmdData.nPrtMode),
                    win::LOWORD(waiting));
  return 0;
}

win::LRESULT TavZmdOnDummyNotify(KupDpmMsg*, void*) { return 0; }
