// Message boxes: the flags completed before showing, the caption buffer,
// the formatting buffer, the string look-up across modules and the
// brackets around every box.
#include <gtest/gtest.h>

#include <string>

#include "framework/alloc_faults.h"
#include "framework/framework_internal.h"
#include "framework/kupdpm.h"
#include "platform/loop.h"
#include "platform/ui.h"
#include "resources/resources.h"

namespace {

// These tests show message boxes through a scripted user interface that records each question and
// hands back prepared answers. Caption, message module and framework start-up are state of the
// whole process, so the fixture starts the framework once, installs a fresh script and clears the
// caption before each test. A test then sets a caption, shows a box directly, by format or by
// string number, and inspects the last recorded question.
win::HINSTANCE Module() {
  if (!KupDpmGetInstance()) KupDpmInit(win::RegisterModule("TAVZMD32", &TavZmdResources()));
  return KupDpmGetInstance();
}

// A message module of the caller's with one string of its own.
win::HINSTANCE CallerModule() {
  // Static, so the tables stay alive for as long as the registered module refers to them. String
  // 211 is present but empty, which the look-up must treat like a missing one.
  static const win::StringEntry kStrings[] = {{500, "caller %d"}, {211, ""}};
  static const win::ModuleResources kRes{kStrings, 2, nullptr, 0, 0, nullptr};
  static const win::HINSTANCE module = win::RegisterModule("CALLER", &kRes);
  return module;
}

class MsgBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module();
    win::Loop::Get().Reset();
    win::Loop::Get().SetClock(&clock_);
    win::SetUi(&ui_);
    ASSERT_EQ(KupDpmSetMsgCaption(nullptr, nullptr), 1);
  }
  // The script is a member of the fixture, so the pointer to it is dropped before it is destroyed.
  void TearDown() override { win::SetUi(nullptr); }
  // Needs at least one box to have been shown in this test.
  const win::Question& Last() { return ui_.Asked().back(); }

  win::VirtualClock clock_;
  win::ScriptedUi ui_;
};

struct FlagCase {
  win::UINT given;
  win::UINT shown;
};

class ShowMsgFlagsTest : public MsgBoxTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(ShowMsgFlagsTest, CompletesIconAndTaskModal) {
  ui_.Push(win::IDOK);
  // The count runs on for the whole process, so only the difference across the call means
  // anything.
  const int beeps = win::MessageBeepCount();
  EXPECT_EQ(KupDpmShowMsg(GetParam().given, "text"), win::IDOK);
  ASSERT_EQ(ui_.Asked().size(), 1u);
  EXPECT_EQ(Last().flags, GetParam().shown);
  EXPECT_EQ(Last().owner, nullptr);
  EXPECT_EQ(Last().text, "text");
  EXPECT_EQ(win::MessageBeepCount(), beeps + 1);
}

// An icon is added only when the bits 0xF0 are all clear: 0x40 for a plain OK box, 0x20 for one
// that offers a choice. 0x2000 is then combined in, so 0x01 becomes 0x2021 and 0x2040 stays as it
// is.
INSTANTIATE_TEST_SUITE_P(Flags, ShowMsgFlagsTest,
                         ::testing::Values(FlagCase{0x00, 0x2040},   // OK: information
                                           FlagCase{0x01, 0x2021},   // OK, Cancel: question
                                           FlagCase{0x04, 0x2024},   // Yes, No: question
                                           FlagCase{0x30, 0x2030},   // exclamation kept
                                           FlagCase{0x11, 0x2011},   // stop icon kept
                                           FlagCase{0x2040, 0x2040}  // already complete
                                           ));

TEST_F(MsgBoxTest, BracketsCloseAfterTheBox) {
  struct Watch : win::Ui {
    int during = -1;
    win::Answer Ask(const win::Question&) override {
      // Sampled while the box is up, the one moment at which the opening bracket has run and the
      // closing one has not.
      during = kupdll::OpenMessageBoxes();
      return {win::IDOK, {}, {}};
    }
  } watch;
  win::SetUi(&watch);
  const int before = kupdll::OpenMessageBoxes();
  KupDpmShowMsg(0, "x");
  EXPECT_EQ(watch.during, before + 1);
  EXPECT_EQ(kupdll::OpenMessageBoxes(), before);
}

TEST_F(MsgBoxTest, CaptionIsEmptyUntilSetAndThenShownOnEveryBox) {
  KupDpmShowMsg(0, "a");
  EXPECT_EQ(Last().caption, "");
  ASSERT_EQ(KupDpmSetMsgCaption("Transfer", nullptr), 1);
  KupDpmShowMsg(0, "b");
  KupDpmShowMsg(0, "c");
  EXPECT_EQ(Last().caption, "Transfer");
  const std::string longText(400, 'c');
  // A caption longer than 255 characters is cut, yet the call still reports success.
  ASSERT_EQ(KupDpmSetMsgCaption(longText.c_str(), nullptr), 1);
  KupDpmShowMsg(0, "d");
  EXPECT_EQ(Last().caption, std::string(255, 'c'));
}

TEST_F(MsgBoxTest, TimeOutMessageAsTheWindowShowsIt) {
  ASSERT_EQ(KupDpmLoadMsgCaption(IDS_TIMEOUT_CAPTION, nullptr), 1);
  ui_.Push(win::IDOK);
  EXPECT_EQ(KupDpmMsgBoxId(0x30, IDS_TIMEOUT_TEXT), win::IDOK);
  EXPECT_EQ(Last().caption, "タイムアウト");
  EXPECT_EQ(Last().text, "ホストからデータが転送されてきません。\n処理を中断します");
  EXPECT_EQ(Last().flags, 0x2030u);
}

// Caption and text come in the one language chosen: both English when
// English is the thread's language.
TEST_F(MsgBoxTest, TheTimeOutMessagesCaptionAndTextFollowTheChosenLanguage) {
  // Chosen before the caption is loaded, since caption and text are looked up by two separate
  // calls.
  win::SetThreadUILanguage(win::kLangEnglishUs);
  ASSERT_EQ(KupDpmLoadMsgCaption(IDS_TIMEOUT_CAPTION, nullptr), 1);
  ui_.Push(win::IDOK);
  KupDpmMsgBoxId(0x30, IDS_TIMEOUT_TEXT);
  // Put back at once, as later tests on this thread expect the Japanese strings; the recorded
  // question already holds its text.
  win::SetThreadUILanguage(0);
  EXPECT_EQ(Last().caption, "Time-out");
  EXPECT_EQ(Last().text, "No data is coming from the host.\nThe transfer is stopped.");
}

// The message module set along with the caption is asked first and the library's module second.
TEST_F(MsgBoxTest, StringMissingFromTheMessageModuleIsFoundInTheLibrarysModule) {
  ASSERT_EQ(KupDpmSetMsgCaption("c", CallerModule()), 1);
  KupDpmMsgBoxId(0, IDS_TIMEOUT_TEXT);  // empty in the caller's module
  EXPECT_EQ(Last().text, "ホストからデータが転送されてきません。\n処理を中断します");
  KupDpmMsgBoxId(0, 500, 7);  // the caller's own, formatted
  EXPECT_EQ(Last().text, "caller 7");
}

TEST_F(MsgBoxTest, CaptionLoadedFromAModuleThatLacksItComesFromTheLibrary) {
  // Returns 1 although the string came from the fallback module.
  ASSERT_EQ(KupDpmLoadMsgCaption(IDS_TIMEOUT_CAPTION, CallerModule()), 1);
  KupDpmMsgBoxId(0, 500, 1);  // the caller's module became the message module
  EXPECT_EQ(Last().caption, "タイムアウト");
  EXPECT_EQ(Last().text, "caller 1");
}

// The result 0 matches no button, so a caller can tell a box that was never shown from an answered
// one.
TEST_F(MsgBoxTest, StringFoundNowhereShowsNothing) {
  EXPECT_EQ(KupDpmMsgBoxId(0, 4321), 0);
  EXPECT_EQ(KupDpmLoadMsgCaption(4321, nullptr), 0);
  EXPECT_TRUE(ui_.Asked().empty());
}

TEST_F(MsgBoxTest, MsgBoxFormatsWithPrintfRules) {
  ui_.Push(win::IDCANCEL);
  EXPECT_EQ(KupDpmMsgBox(1, "%s: %04x %d%%", "file", 0xAB, 50), win::IDCANCEL);
  EXPECT_EQ(Last().text, "file: 00ab 50%");
}

struct BufferCase {
  std::size_t formatLength;
  std::size_t bytes;
};

class FormatBufferTest : public ::testing::TestWithParam<BufferCase> {};

TEST_P(FormatBufferTest, TwiceTheFormatOrAtLeast2048) {
  EXPECT_EQ(KupDpmFormatBufferSize(GetParam().formatLength), GetParam().bytes);
}

// The size is twice the format length plus its terminator, never below 2048: 1023 gives exactly
// 2048, 1024 gives 2050 and 3000 gives 6002.
INSTANTIATE_TEST_SUITE_P(Sizes, FormatBufferTest,
                         ::testing::Values(BufferCase{3000, 6002}, BufferCase{10, 2048},
                                           BufferCase{0, 2048}, BufferCase{1022, 2048},
                                           BufferCase{1023, 2048}, BufferCase{1024, 2050}));

TEST_F(MsgBoxTest, ALongFormatIsShownWhole) {
  const std::string format(3000, 'f');
  KupDpmMsgBox(0, format.c_str());
  EXPECT_EQ(Last().text, format);
}

// The buffer is sized from the format, not from the arguments: "%s" gets the minimum of 2048
// bytes, which leaves 2047 characters and the terminator.
TEST_F(MsgBoxTest, ATextLongerThanItsBufferIsCut) {
  const std::string big(5000, 'g');
  KupDpmMsgBox(0, "%s", big.c_str());
  EXPECT_EQ(Last().text, std::string(2047, 'g'));
}

TEST_F(MsgBoxTest, AFailingHeapKeepsTheCaptionBuffer) {
  // The buffer exists already; only a fresh process could see it fail, so
  // check that a failing heap does not lose the one that is there.
  KupDpmFailAllocationsAfter(0);
  EXPECT_EQ(KupDpmSetMsgCaption("kept", nullptr), 1);
  // Only the storing of the caption runs with a failing heap; the box is shown with allocation
  // working again.
  KupDpmFailAllocationsAfter(-1);
  KupDpmShowMsg(0, "x");
  EXPECT_EQ(Last().caption, "kept");
}

}  // namespace
