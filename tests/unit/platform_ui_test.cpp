// The modal calls and the dialog manager: what the Ui is asked, what its
// answer turns into, and that the caller's loop goes on while it is open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/loop.h"
#include "platform/ui.h"
#include "platform/win.h"

namespace {

using namespace win;
using std::chrono::seconds;

// How many WM_TIMER messages TimerCounter was given since SetUp; global because the window
// procedure has no other place to keep it.
int g_timerCount = 0;

LRESULT TimerCounter(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_TIMER) ++g_timerCount;
  return DefWindowProcA(h, m, w, l);
}

// Gives each test a virtual clock and a scripted Ui. Answers are pushed before the modal call,
// because that call does not return until it has been answered; afterwards Asked() holds the
// questions in the order they were put.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Loop::Get().Reset();
    Loop::Get().SetClock(&clock_);
    SetUi(&ui_);
    g_timerCount = 0;
  }
  void TearDown() override {
    // Detaches the Ui before the fixture, which owns it, is destroyed.
    SetUi(nullptr);
    Loop::Get().Reset();
  }

  VirtualClock clock_;
  ScriptedUi ui_;
};

TEST_F(UiTest, MessageBoxAsksWithCaptionTextAndFlags) {
  ui_.Push(IDCANCEL);
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
  ASSERT_EQ(ui_.Asked().size(), 1u);
  const Question& q = ui_.Asked()[0];
  EXPECT_EQ(q.kind, QuestionKind::MessageBox);
  EXPECT_EQ(q.caption, "caption");
  EXPECT_EQ(q.text, "text");
  EXPECT_EQ(q.flags, MB_OKCANCEL | MB_ICONQUESTION);
}

TEST_F(UiTest, WithoutAnAnswerAMessageBoxClosesAsOk) {
  SetUi(nullptr);
  EXPECT_EQ(MessageBoxA(nullptr, "t", nullptr, MB_OK), IDOK);
  // The count is not reset by SetUp, so the test compares with the value before the call.
  int before = MessageBeepCount();
  EXPECT_TRUE(MessageBeep(0));
  EXPECT_EQ(MessageBeepCount(), before + 1);
}

TEST_F(UiTest, TimersRunWhileTheAnswerTakesItsTime) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = TimerCounter;
  wc.lpszClassName = "UiTestTimerWindow";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "UiTestTimerWindow", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           nullptr, nullptr);
  SetTimer(h, 1, 10000, nullptr);
  ui_.Push(IDOK, seconds(35));
  // The test itself takes and dispatches no message here, so the timer messages can reach the
  // window only through the loop that MessageBoxA runs. The fourth firing would be at 40 seconds,
  // after the answer at 35.
  EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_OK), IDOK);
  EXPECT_EQ(g_timerCount, 3);  // at 10, 20 and 30 seconds
  EXPECT_EQ(GetTickCount(), 35000u);
  DestroyWindow(h);
}

// Fills a file dialog request. The struct keeps the pointers it is given, so the caller's buffer
// and strings must outlive it. The file buffer works both ways: it holds the suggested name going
// in and the chosen path coming out.
OPENFILENAMEA MakeOfn(char* file, DWORD size, const char* filter, const char* title) {
  OPENFILENAMEA ofn{};
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  // Counts the terminating NUL as well.
  ofn.nMaxFile = size;
  ofn.lpstrInitialDir = "/tmp/in";
  ofn.lpstrTitle = title;
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
  return ofn;
}

// Labels and patterns alternate, and an empty string ends the list; that is why the last pattern
// needs two NULs after it.
constexpr char kFilter[] = "All\0*.*\0Archives\0*.LZH\0";  // the literal adds the final NUL

TEST_F(UiTest, SaveDialogIsAskedEverythingTheCallerGave) {
  char file[256] = "name.bin";
  OPENFILENAMEA ofn = MakeOfn(file, sizeof file, kFilter, "Save as");
  ui_.PushPath("/tmp/out/chosen.lzh");
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_STREQ(file, "/tmp/out/chosen.lzh");
  // Offsets count from the start of the path: "/tmp/out/" has 9 characters, so the name starts at
  // 9; "chosen" fills 9 to 14, the dot is at 15 and the extension starts at 16.
  EXPECT_EQ(ofn.nFileOffset, 9);
  EXPECT_EQ(ofn.nFileExtension, 16);
  const Question& q = ui_.Asked().at(0);
  EXPECT_EQ(q.kind, QuestionKind::SaveFile);
  using Filters = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(q.filters, (Filters{{"All", "*.*"}, {"Archives", "*.LZH"}}));
  EXPECT_EQ(q.filterIndex, 1u);
  EXPECT_EQ(q.initialDir, "/tmp/in");
  EXPECT_EQ(q.initialName, "name.bin");
  EXPECT_EQ(q.title, "Save as");
  EXPECT_EQ(q.flags, OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT);
  EXPECT_EQ(q.maxPath, 256u);
  EXPECT_EQ(q.structSize, 76u);
}

struct FileAnswerCase {
  const char* name;
  int result;
  const char* path;
  // The buffer size the dialog is told, including the NUL; the real buffer in the test is larger
  // or equal.
  DWORD size;
  // Both the expected return value and whether the buffer may change.
  BOOL ok;
};

class FileAnswerTest : public UiTest, public ::testing::WithParamInterface<FileAnswerCase> {};

TEST_P(FileAnswerTest, OpenDialogCopiesOnlyAPathThatFits) {
  // The old content shows whether a refused answer wrote anything: on failure "keep" must still be
  // there in full.
  char file[64] = "keep";
  OPENFILENAMEA ofn = MakeOfn(file, GetParam().size, kFilter, nullptr);
  ui_.Push(Answer{GetParam().result, GetParam().path, {}});
  EXPECT_EQ(GetOpenFileNameA(&ofn), GetParam().ok);
  EXPECT_STREQ(file, GetParam().ok ? GetParam().path : "keep");
  EXPECT_EQ(ui_.Asked().at(0).kind, QuestionKind::OpenFile);
  // A null title reaches the Ui as an empty string.
  EXPECT_EQ(ui_.Asked().at(0).title, "");
}

// The edge is the NUL: "/a/b" needs 4 + 1 = 5 bytes and fits a size of 5, while "/a/bc" needs 6
// and is refused. A result of 0 refuses even a good path, and an empty path is refused even with
// result 1.
INSTANTIATE_TEST_SUITE_P(Answers, FileAnswerTest,
                         ::testing::Values(FileAnswerCase{"Chosen", 1, "/a/b", 64, TRUE},
                                           FileAnswerCase{"JustFits", 1, "/a/b", 5, TRUE},
                                           FileAnswerCase{"TooLong", 1, "/a/bc", 5, FALSE},
                                           FileAnswerCase{"Cancelled", 0, "/a/b", 64, FALSE},
                                           FileAnswerCase{"EmptyPath", 1, "", 64, FALSE}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- dialog boxes -------------------------------------------------------------

constexpr WORD kOverwrite = 1, kSkip = 4, kText = 0xFFFF;
// Two texts without an id of their own, then two buttons. The order matters: the tests expect the
// Ui to be given texts and buttons in this order and the focus to go to the first button.
const DialogItem kItems[] = {
    {kText, "STATIC", 0x50020001, 13, 4, 155, 10, "The file exists."},
    {kText, "STATIC", 0x50020001, 12, 16, 156, 10, "Choose:"},
    {kOverwrite, "BUTTON", 0x50010001, 10, 30, 160, 14, "Overwrite"},
    {kSkip, "BUTTON", 0x50010000, 10, 78, 160, 14, "Skip"},
};
// Both templates share the same items, and the last number is their count, to be kept in step with
// kItems. Template 101 names a window class, which DialogTest registers before any dialog is
// opened.
const DialogTemplate kDialogs[] = {
    {100, 0x90C00040, 0, 0, 0, 180, 98, nullptr, "Exists", 10, "fixedsys", kItems, 4},
    {101, 0x90C00040, 0, 0, 0, 180, 98, "UiTestDlg", "", 10, "fixedsys", kItems, 4},
};
const ModuleResources kResources{nullptr, 0, kDialogs, 2, 0, nullptr};

struct DialogLog {
  std::vector<UINT> messages;
  int initFocusId = 0;
  LPARAM initParam = 0;
  WPARAM commandWp = 0;
  LPARAM commandLp = 0;
  // Set by a test before it opens the dialog, unlike the other members, which the dialog procedure
  // fills in.
  bool endInInit = false;
};
DialogLog g_log;

INT_PTR TestDialogProc(HWND dlg, UINT m, WPARAM w, LPARAM l) {
  g_log.messages.push_back(m);
  if (m == WM_INITDIALOG) {
    // WM_INITDIALOG passes in wParam the control about to get the focus. Its id is stored at once,
    // since the handle is of no use after the dialog is gone.
    g_log.initFocusId = GetDlgCtrlID(reinterpret_cast<HWND>(w));
    g_log.initParam = l;
    if (g_log.endInInit) EndDialog(dlg, 77);
    return TRUE;
  }
  if (m == WM_COMMAND) {
    g_log.commandWp = w;
    g_log.commandLp = l;
    // The result is made from the button's id, so button 4 gives 104 and cannot be confused with
    // the bare id or with IDCANCEL.
    EndDialog(dlg, 100 + LOWORD(w));
    return TRUE;
  }
  // Reports the message as not handled, which leaves it to the default dialog processing.
  return FALSE;
}

// A dialog class of its own, as a framework registers one: its procedure
// ends in the default dialog procedure.
int g_classCalls = 0;
LRESULT OwnDialogClassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  ++g_classCalls;
  return DefDlgProcA(h, m, w, l);
}

class DialogTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A fresh log also turns endInInit off again after a test that set it.
    g_log = DialogLog{};
    g_classCalls = 0;
    module_ = RegisterModule("dialog-test", &kResources);
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnDialogClassProc;
    // The class belongs to the same module as the template that names it.
    wc.hInstance = module_;
    wc.lpszClassName = "UiTestDlg";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  HINSTANCE module_ = nullptr;
};

TEST_F(DialogTest, ChosenButtonArrivesAsCommandAndEndDialogGivesTheResult) {
  // The answer 4 comes back as a WM_COMMAND with that id, TestDialogProc ends the dialog with 104,
  // and DialogBoxParamA returns it.
  ui_.Push(kSkip);
  INT_PTR r = DialogBoxParamA(module_, MAKEINTRESOURCEA(100), nullptr, TestDialogProc, 1234);
  EXPECT_EQ(r, 100 + kSkip);
  EXPECT_EQ(g_log.initParam, 1234);
  EXPECT_EQ(g_log.initFocusId, kOverwrite);                // the first control that takes the focus
  // BN_CLICKED is 0, so the whole wParam equals the button's id.
  EXPECT_EQ(g_log.commandWp, static_cast<WPARAM>(kSkip));  // BN_CLICKED in the high word
  EXPECT_EQ(GetDlgCtrlID(reinterpret_cast<HWND>(g_log.commandLp)), 0);  // gone with the dialog
  EXPECT_NE(g_log.commandLp, 0);
  ASSERT_EQ(ui_.Asked().size(), 1u);
  const Question& q = ui_.Asked()[0];
  EXPECT_EQ(q.kind, QuestionKind::Dialog);
  EXPECT_EQ(q.caption, "Exists");
  EXPECT_EQ(q.texts, (std::vector<std::string>{"The file exists.", "Choose:"}));
  using Buttons = std::vector<std::pair<int, std::string>>;
  EXPECT_EQ(q.buttons, (Buttons{{kOverwrite, "Overwrite"}, {kSkip, "Skip"}}));
}

TEST_F(DialogTest, OwnDialogClassReachesTheDialogProcedureThroughDefDlgProc) {
  ui_.Push(kOverwrite);
  // "#101" is the text form of the numeric id 101.
  EXPECT_EQ(DialogBoxParamA(module_, "#101", nullptr, TestDialogProc, 0), 100 + kOverwrite);
  EXPECT_GT(g_classCalls, 2);
  // The dialog procedure sees even the very first message, so it has to be attached to the window
  // before creation starts sending.
  EXPECT_EQ(g_log.messages.front(), WM_NCCREATE);
}

TEST_F(DialogTest, EndedDuringInitReturnsWithoutAsking) {
  g_log.endInInit = true;
  // EndDialog during WM_INITDIALOG settles the result as 77, so the Ui is not asked although no
  // answer was scripted.
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(100), nullptr, TestDialogProc, 0), 77);
  EXPECT_TRUE(ui_.Asked().empty());
}

TEST_F(DialogTest, NoChoiceClosesTheDialogAsCancel) {
  SetUi(nullptr);
  // Only WM_INITDIALOG is handled, so the close takes the default path.
  auto initOnly = [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; };
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(100), nullptr, initOnly, 0), IDCANCEL);
}

TEST_F(DialogTest, MissingTemplateFails) {
  // Neither 555 nor the name is in the module's table. The modal call reports this as -1 and the
  // modeless one as a null window.
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(555), nullptr, TestDialogProc, 0), -1);
  EXPECT_EQ(DialogBoxParamA(module_, "IDD_NAMED", nullptr, TestDialogProc, 0), -1);
  EXPECT_EQ(CreateDialogParamA(module_, MAKEINTRESOURCEA(555), nullptr, TestDialogProc, 0),
            nullptr);
  EXPECT_TRUE(ui_.Asked().empty());
}

TEST_F(DialogTest, OwnerIsDisabledWhileTheDialogRuns) {
  HWND owner =
      CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // Static locals can be used in a lambda without capturing them, so it still converts to a plain
  // dialog procedure.
  static HWND s_owner;
  static BOOL s_enabledInside;
  s_owner = owner;
  auto proc = [](HWND dlg, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_COMMAND) {
      // Sampled before EndDialog, while the dialog is still running; after the call the owner is
      // enabled again, as checked below.
      s_enabledInside = IsWindowEnabled(s_owner);
      EndDialog(dlg, 5);
    }
    return m == WM_INITDIALOG || m == WM_COMMAND;
  };
  ui_.Push(kSkip);
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(100), owner, proc, 0), 5);
  EXPECT_FALSE(s_enabledInside);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST_F(DialogTest, ModelessDialogGetsTheAnswerLater) {
  // The answer is due at 3 seconds, yet creation returns at once; it is the loop below that
  // delivers it.
  ui_.Push(kOverwrite, seconds(3));
  HWND dlg = CreateDialogParamA(module_, MAKEINTRESOURCEA(100), nullptr, TestDialogProc, 9);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(g_log.commandWp, 0u);  // not yet
  EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dlg, kSkip)), kSkip);
  char text[32];
  // The returned length, 4 for "Skip", does not count the NUL.
  EXPECT_EQ(GetWindowTextA(GetDlgItem(dlg, kSkip), text, sizeof text), 4);
  EXPECT_STREQ(text, "Skip");
  // Ends the loop below one second after the answer is due, so the command has arrived by then.
  Loop::Get().AddTimer(seconds(4), {}, [] { PostQuitMessage(0); });
  MSG m{};
  while (GetMessageA(&m, nullptr, 0, 0)) DispatchMessageA(&m);
  EXPECT_EQ(g_log.commandWp, static_cast<WPARAM>(kOverwrite));
  EXPECT_FALSE(EndDialog(GetDlgItem(dlg, kSkip), 1));  // a control is no dialog
  DestroyWindow(dlg);
  EXPECT_FALSE(IsWindow(dlg));
}

}  // namespace
