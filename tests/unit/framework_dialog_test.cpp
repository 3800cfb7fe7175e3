// Framework dialogs and loops: the dialog procedure's map, WM_INITDIALOG
// refusing, ending twice, modeless dialogs waited for in the modal loop,
// WM_QUIT inside that loop, and the application record's two lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "framework/framework_internal.h"
#include "framework/kupdpm.h"
#include "platform/loop.h"
#include "platform/ui.h"
#include "resources/resources.h"

namespace {

// Runs dialogs, the modal loop and the message loop with a scripted user interface and a virtual
// clock. A test pushes its answer before opening the dialog; the answer arrives as WM_COMMAND,
// where a map handler ends the dialog and so sets the result. Handlers are plain functions and
// report through globals that SetUp clears. The application record is shared by the tests of the
// process, so checks on its lists start from the count they find and expect it back at the end.
const char* const kTemplate = win::MAKEINTRESOURCEA(IDD_TAVZMD_FILESELECT);

win::HINSTANCE Module() {
  if (!KupDpmGetInstance()) KupDpmInit(win::RegisterModule("TAVZMD32", &TavZmdResources()));
  return KupDpmGetInstance();
}

std::vector<void*> g_params;
// What OnInit returns for WM_INITDIALOG: 1 lets the dialog go on, -1 refuses it.
win::LRESULT g_initResult = 1;

win::LRESULT OnInit(KupDpmMsg*, void* param) {
  g_params.push_back(param);
  return g_initResult;
}

// Ends twice: with 3, then with 4.
win::LRESULT OnCommandEndTwice(KupDpmMsg* msg, void* param) {
  g_params.push_back(param);
  EXPECT_EQ(KupDpmEndDialog(msg->hWnd, 3), 1);
  // The second call reports success as well, but the dialog's result stays 3.
  EXPECT_EQ(KupDpmEndDialog(msg->hWnd, 4), 1);
  return 1;
}

// The command entry takes any wParam, so buttons 1, 2 and 4 reach the same handler and the dialogs
// using this map end with 3. The all-zero entry closes the map.
const KupDpmMsgEntry kMap[] = {
    {win::WM_INITDIALOG, KUPDPM_ANY_WPARAM, OnInit, 0},
    {win::WM_COMMAND, KUPDPM_ANY_WPARAM, OnCommandEndTwice, 0},
    {0, 0, nullptr, 0},
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module();
    win::Loop::Get().Reset();
    win::Loop::Get().SetClock(&clock_);
    win::SetUi(&ui_);
    g_params.clear();
    g_initResult = 1;
  }
  void TearDown() override {
    for (win::HWND w : windows_) {
      // Some windows are already gone, destroyed by the test itself or by the loop it ran.
      if (win::IsWindow(w)) win::DestroyWindow(w);
    }
    win::SetUi(nullptr);
  }
  win::HWND Plain() {
    static KupDpmClass* cls = [] {
      static const KupDpmMsgEntry kNone[] = {{0, 0, nullptr, 0}};
      win::WNDCLASSA wc{};
      wc.lpszClassName = "DialogTestPlain";
      return KupDpmRegisterClass(kNone, &wc);
    }();
    win::HWND w = KupDpmCreateWindow(cls, "", win::WS_POPUP, nullptr, nullptr, nullptr);
    // Remembered so that TearDown destroys it even when the test stops at a failed assertion.
    windows_.push_back(w);
    return w;
  }

  win::VirtualClock clock_;
  win::ScriptedUi ui_;
  std::vector<win::HWND> windows_;
};

TEST_F(DialogTest, InitDialogRefusingEndsTheDialogWithMinusOne) {
  g_initResult = -1;
  // No answer is pushed, since the dialog has to end before it needs one.
  EXPECT_EQ(KupDpmDialogBoxMap(kMap, kTemplate, nullptr, nullptr, 0), -1);
  EXPECT_TRUE(ui_.Asked().empty());  // ended before the question was put
}

TEST_F(DialogTest, EndingTwiceEndsOnceWithTheFirstResult) {
  int param = 0;
  ui_.Push(1);
  EXPECT_EQ(KupDpmDialogBoxMap(kMap, kTemplate, nullptr, &param, 0), 3);
  ASSERT_EQ(g_params.size(), 2u);  // WM_INITDIALOG and WM_COMMAND
  EXPECT_EQ(g_params[0], &param);
  EXPECT_EQ(g_params[1], &param);
}

TEST_F(DialogTest, TheDialogsOwnerIsGivenToTheQuestion) {
  win::HWND owner = Plain();
  ui_.Push(2);
  EXPECT_EQ(KupDpmDialogBoxMap(kMap, kTemplate, owner, nullptr, 0), 3);
  ASSERT_EQ(ui_.Asked().size(), 1u);
  EXPECT_EQ(ui_.Asked()[0].owner, owner);
  EXPECT_TRUE(win::IsWindowEnabled(owner));
}

TEST_F(DialogTest, NoDialogWithoutItsTemplate) {
  // The same -1 as a refused WM_INITDIALOG, so the result alone does not tell the two apart.
  EXPECT_EQ(KupDpmDialogBoxMap(kMap, win::MAKEINTRESOURCEA(9999), nullptr, nullptr, 0), -1);
}

TEST_F(DialogTest, FramedFlagIsDroppedAsNoFramesAreMade) {
  KupDpmClass* cls = KupDpmRegisterDialogClass(kMap, nullptr);
  ASSERT_NE(cls, nullptr);
  // The flag is accepted and the dialog is made, but it is not marked as framed and counts as its
  // own frame.
  win::HWND dlg = KupDpmCreateDialog(cls, kTemplate, nullptr, nullptr, KUPDPM_FRAMED);
  ASSERT_NE(dlg, nullptr);
  windows_.push_back(dlg);
  EXPECT_TRUE(KupDpmIsDialog(dlg));
  EXPECT_TRUE(KupDpmIsModelessDialog(dlg));
  EXPECT_FALSE(KupDpmIsFramedDialog(dlg));
  EXPECT_EQ(KupDpmGetFrame(dlg), dlg);
  // The window goes before the record of the class it was made with.
  win::DestroyWindow(dlg);
  kupdll::FreeClassRecord(cls);
}

TEST_F(DialogTest, ModelessDialogEndsTheModalLoopWithItsResult) {
  static const KupDpmMsgEntry kModeless[] = {
      {win::WM_COMMAND, KUPDPM_ANY_WPARAM,
       [](KupDpmMsg* msg, void*) -> win::LRESULT {
         // Offset by 40 so the result cannot be mistaken for the bare button number: button 3
         // gives 43.
         KupDpmEndDialog(msg->hWnd, 40 + win::LOWORD(msg->wParam));
         return 1;
       },
       0},
      {0, 0, nullptr, 0},
  };
  KupDpmClass* cls = KupDpmRegisterDialogClass(kModeless, nullptr);
  ASSERT_NE(cls, nullptr);
  win::HWND owner = Plain();
  ui_.Push(3, std::chrono::milliseconds(500));
  const int listed = kupdll::GetAppRecord()->nModeless;
  win::HWND dlg = KupDpmCreateDialog(cls, kTemplate, owner, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(kupdll::GetAppRecord()->nModeless, listed + 1);
  // The loop is given only the owner, not the dialog, yet it must come back with the result the
  // dialog ended with, and with the dialog destroyed.
  EXPECT_EQ(KupDpmModalLoop(owner, 0), 43);
  EXPECT_FALSE(win::IsWindow(dlg));
  EXPECT_EQ(kupdll::GetAppRecord()->nModeless, listed);  // left the list at WM_NCDESTROY
  EXPECT_TRUE(win::IsWindowEnabled(owner));
  kupdll::FreeClassRecord(cls);
}

TEST_F(DialogTest, ModalLoopRepostsQuitAndReturnsMinusOne) {
  win::HWND owner = Plain();
  // Posted before the loop starts, so the loop meets the quit while no dialog has ended.
  win::PostQuitMessage(9);
  EXPECT_EQ(KupDpmModalLoop(owner, 0), -1);
  EXPECT_FALSE(win::IsWindowEnabled(owner));  // left disabled: the application is quitting
  win::MSG msg{};
  // GetMessageA returns 0 for WM_QUIT. The modal loop took the first one off the queue, so finding
  // it here with code 9 shows that it was posted again for the outer loop.
  EXPECT_EQ(win::GetMessageA(&msg, nullptr, 0, 0), 0);  // the quit is there again
  EXPECT_EQ(msg.message, win::WM_QUIT);
  EXPECT_EQ(msg.wParam, 9u);
}

TEST_F(DialogTest, MessageLoopRunsUntilQuitAndReturnsItsCode) {
  win::HWND w = Plain();
  // The window's map is empty, so the close reaches the default procedure, which destroys the
  // window.
  win::PostMessageA(w, win::WM_CLOSE, 0, 0);
  win::PostQuitMessage(5);
  EXPECT_EQ(KupDpmMessageLoop(0), 5);
  EXPECT_FALSE(win::IsWindow(w));  // the close was dispatched before the quit
}

TEST_F(DialogTest, TheSixtyFifthModelessDialogIsRefused) {
  kupdll::AppRecord* app = kupdll::GetAppRecord();
  const int start = app->nModeless;
  std::vector<win::HWND> added;
  // Fills only the slots still free, so entries left by earlier tests do not upset the count.
  for (int i = start; i < kupdll::kMaxModeless; ++i) {
    added.push_back(Plain());
    ASSERT_EQ(KupDpmAddModeless(added.back()), 1);
  }
  EXPECT_EQ(app->nModeless, 64);
  win::HWND extra = Plain();
  EXPECT_EQ(KupDpmAddModeless(extra), 0);
  // Succeeds although the list is full, so a window already listed must be recognised before the
  // lack of room refuses it.
  EXPECT_EQ(KupDpmAddModeless(added[0]), 1);  // already listed: nothing to do
  EXPECT_EQ(app->nModeless, 64);
  EXPECT_EQ(KupDpmRemoveModeless(added[0]), 1);
  EXPECT_EQ(KupDpmAddModeless(extra), 1);  // the freed slot takes it
  EXPECT_EQ(KupDpmRemoveModeless(extra), 1);
  // Starts at 1 because added[0] has already been taken off the list. Destroying the others must
  // remove their entries; added[0] and extra are left to TearDown.
  for (std::size_t i = 1; i < added.size(); ++i) win::DestroyWindow(added[i]);
  EXPECT_EQ(app->nModeless, start);
}

TEST_F(DialogTest, TheThirtyThirdAcceleratorEntryIsRefused) {
  kupdll::AppRecord* app = kupdll::GetAppRecord();
  const int start = app->nAccel;
  // A made-up handle is enough, as the test only lists it and pumps no messages that would be
  // translated with it.
  const auto table = reinterpret_cast<win::HACCEL>(std::uintptr_t{0x77});
  std::vector<win::HWND> added;
  for (int i = start; i < kupdll::kMaxAccel; ++i) {
    added.push_back(Plain());
    ASSERT_EQ(KupDpmAddAccel(added.back(), table), 1);
  }
  EXPECT_EQ(KupDpmAddAccel(Plain(), table), 0);
  EXPECT_EQ(app->nAccel, 32);
  // No entry is removed by hand; destroying the window has to do it.
  for (win::HWND w : added) win::DestroyWindow(w);
  EXPECT_EQ(app->nAccel, start);
}

TEST_F(DialogTest, TheDefaultDialogClassIsKupDlg) {
  win::WNDCLASSA wc{};
  ASSERT_EQ(KupDpmGetDialogClass(&wc), 1);
  EXPECT_EQ(wc.style, 0x2808u);
  EXPECT_EQ(wc.cbWndExtra, 30);
  EXPECT_EQ(wc.hInstance, Module());
  EXPECT_NE(wc.hCursor, nullptr);
  EXPECT_NE(wc.hIcon, nullptr);
  EXPECT_EQ(wc.lpszClassName, nullptr);  // cleared for a class of the caller's own
  EXPECT_EQ(wc.lpfnWndProc, nullptr);
  // The copy handed out above has no name or procedure, but the class registered under "KupDlg"
  // keeps its own, which this lookup reads into the same structure.
  ASSERT_TRUE(win::GetClassInfoA(Module(), "KupDlg", &wc));
  EXPECT_EQ(wc.lpfnWndProc, KupDpmDialogWindowProc);
}

std::vector<win::UINT> g_hooked;

win::LRESULT DialogHook(win::HWND hWnd, win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam) {
  g_hooked.push_back(uMsg);
  // Passing the message on keeps the normal dialog handling going. The hook only takes note of it.
  return kupdll::DialogDefaultProc(hWnd, uMsg, wParam, lParam);
}

TEST_F(DialogTest, ADialogClassHookSeesTheDialogsMessagesAndTheMapStillServes) {
  g_hooked.clear();
  KupDpmClass* cls = KupDpmRegisterDialogClassProc(kMap, DialogHook);
  ASSERT_NE(cls, nullptr);
  ui_.Push(4);
  EXPECT_EQ(KupDpmDialogBox(cls, kTemplate, nullptr, nullptr, 0), 3);
  EXPECT_NE(std::find(g_hooked.begin(), g_hooked.end(), win::WM_INITDIALOG), g_hooked.end());
  EXPECT_NE(std::find(g_hooked.begin(), g_hooked.end(), win::WM_COMMAND), g_hooked.end());
  // WM_INITDIALOG and WM_COMMAND each reached the map's handler once, so the hook did not take
  // their place.
  EXPECT_EQ(g_params.size(), 2u);
  kupdll::FreeClassRecord(cls);
}

TEST_F(DialogTest, AcceleratorsCannotBeLoadedHere) {
  EXPECT_EQ(KupDpmLoadAccel(Plain(), "MAIN"), 0);
}

}  // namespace
