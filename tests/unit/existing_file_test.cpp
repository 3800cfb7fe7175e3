// The existing-file question: the four-choice dialog shown through the
// framework, owned by the given window, answered with the pressed button.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/kupdpm.h"
#include "platform/loop.h"
#include "platform/ui.h"
#include "resources/resources.h"
#include "window/transfer_window.h"

namespace {

// Asks the question through the framework with scripted answers and a virtual clock. SetUp
// registers the resource module if no test has yet, resets the loop and creates the owner window
// the question is given. Each test pushes its answer before the call, because the call returns
// only once it is answered, and then checks the returned button or what was recorded meanwhile.
win::HINSTANCE Module() {
  if (!KupDpmGetInstance()) KupDpmInit(win::RegisterModule("TAVZMD32", &TavZmdResources()));
  return KupDpmGetInstance();
}

class ExistingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module();
    win::Loop::Get().Reset();
    win::Loop::Get().SetClock(&clock_);
    win::SetUi(&ui_);
    static const KupDpmMsgEntry kNone[] = {{0, 0, nullptr, 0}};
    // Registered once for the process, since SetUp runs again for each test and the class name
    // stays taken.
    static KupDpmClass* cls = [] {
      win::WNDCLASSA wc{};
      wc.lpszClassName = "ExistingFileOwner";
      return KupDpmRegisterClass(kNone, &wc);
    }();
    owner_ = KupDpmCreateWindow(cls, "", win::WS_POPUP, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
  }
  void TearDown() override {
    win::DestroyWindow(owner_);
    win::SetUi(nullptr);
  }

  win::VirtualClock clock_;
  win::ScriptedUi ui_;
  win::HWND owner_ = nullptr;
};

class ExistingFileAnswerTest : public ExistingFileTest,
                               public ::testing::WithParamInterface<int> {};

TEST_P(ExistingFileAnswerTest, ReturnsThePressedButton) {
  ui_.Push(GetParam(), std::chrono::milliseconds(2000));  // the person takes a while
  EXPECT_EQ(tavcmn::AskExistingFile(owner_), GetParam());
  ASSERT_EQ(ui_.Asked().size(), 1u);
  const win::Question& q = ui_.Asked()[0];
  EXPECT_EQ(q.kind, win::QuestionKind::Dialog);
  EXPECT_EQ(q.owner, owner_);
  EXPECT_EQ(q.texts, (std::vector<std::string>{"同名ファイルがすでに存在しています。",
                                               "以下の項目を選択してください。"}));
  const std::vector<std::pair<int, std::string>> buttons{
      {1, "上書きする"}, {2, "継続する"}, {3, "ファイル名の変更"}, {4, "受信キャンセル"}};
  EXPECT_EQ(q.buttons, buttons);
  // Whichever button was pressed, the owner must be usable again afterwards.
  EXPECT_TRUE(win::IsWindowEnabled(owner_));
}

INSTANTIATE_TEST_SUITE_P(Buttons, ExistingFileAnswerTest, ::testing::Values(1, 2, 3, 4));

TEST_F(ExistingFileTest, ClosingWithoutAChoiceCancelsTheReceptionOfTheFile) {
  // An answer of 0 means no button was pressed; it must come back as 4, the button that cancels
  // the reception.
  ui_.Push(0);
  EXPECT_EQ(tavcmn::AskExistingFile(owner_), 4);
}

TEST_F(ExistingFileTest, TheOwnersMessagesKeepFlowingWhileItIsAsked) {
  static int ticks = 0;
  // Static so that the captureless timer callback can reach it, and set back to zero in case the
  // test is repeated.
  ticks = 0;
  win::SetTimer(owner_, 5, 1000, [](win::HWND, win::UINT, std::uintptr_t, win::DWORD) { ++ticks; });
  ui_.Push(1, std::chrono::milliseconds(3500));
  EXPECT_EQ(tavcmn::AskExistingFile(owner_), 1);
  // The answer comes after 3500 ms and the timer fires at 1000, 2000 and 3000 ms.
  EXPECT_EQ(ticks, 3);
}

}  // namespace
