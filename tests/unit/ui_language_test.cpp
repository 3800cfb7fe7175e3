// The library's texts in the user's language: the locale's name decides,
// the module's tables in that language are taken where they have the text,
// and the option switches the library over and back.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "resources/resources.h"
#include "session/services.h"

namespace {

win::HINSTANCE Module() {
  static const win::HINSTANCE module = win::RegisterModule("TAVZMD32", &TavZmdResources());
  return module;
}

std::string Text(win::UINT id) {
  char buffer[256];
  win::LoadStringA(Module(), id, buffer, sizeof buffer);
  return buffer;
}

struct LocaleCase {
  const char* name;
  win::LANGID language;
};

// "ja" counts when the name ends there or goes on with an underscore, dot or at sign; jam_JM
// shares the two letters but is another language. An empty or null name falls to English.
TEST(UiLanguage, OnlyAJapaneseLocaleGetsTheJapaneseTexts) {
  const LocaleCase cases[] = {
      {"ja_JP.UTF-8", win::kLangJapanese}, {"ja", win::kLangJapanese},
      {"ja.eucJP", win::kLangJapanese},    {"ja_JP@euro", win::kLangJapanese},
      {"jam_JM", win::kLangEnglishUs},     {"C", win::kLangEnglishUs},
      {"POSIX", win::kLangEnglishUs},      {"de_DE.UTF-8", win::kLangEnglishUs},
      {"", win::kLangEnglishUs},           {nullptr, win::kLangEnglishUs},
  };
  for (const LocaleCase& c : cases) {
    // Streaming a null char pointer is not allowed, hence the word in its place.
    EXPECT_EQ(TavZmdLocaleLanguage(c.name), c.language) << (c.name ? c.name : "null");
  }
}

TEST(UiLanguage, EnglishTextsTakeThePlaceOfTheJapaneseOnesAndNamesStay) {
  win::SetThreadUILanguage(win::kLangEnglishUs);
  EXPECT_EQ(Text(IDS_CAPTION_RECV), "Receiving");
  EXPECT_EQ(Text(IDS_CAPTION_SEND), "Sending");
  EXPECT_EQ(Text(IDS_TIMEOUT_CAPTION), "Time-out");
  EXPECT_EQ(Text(IDS_PROTO_XMODEM_1K), "XMODEM(1024Byte CRC)");  // the same in both
  const win::DialogTemplate* dialog =
      win::FindDialogTemplate(Module(), win::MAKEINTRESOURCEA(IDD_TAVZMD_FILESELECT));
  ASSERT_NE(dialog, nullptr);
  // Item 2 is the first button; the two lines of static text come before it.
  EXPECT_STREQ(dialog->items[2].text, "Overwrite it");
  win::SetThreadUILanguage(win::kLangJapanese);
  EXPECT_EQ(Text(IDS_CAPTION_RECV), "ダウンロード中");
  // The choice outlives the test, so it ends by setting 0, with which the Japanese texts are
  // loaded.
  win::SetThreadUILanguage(0);
  EXPECT_EQ(Text(IDS_CAPTION_RECV), "ダウンロード中");
}

TEST(UiLanguage, TheOptionFollowsTheMessageLocaleAndItsClearingGoesBack) {
  ASSERT_NE(std::setlocale(LC_MESSAGES, "C"), nullptr);
  TavZmdSetOptions(TAVZMD_OPT_LOCALE_TEXTS);
  EXPECT_EQ(Text(IDS_CAPTION_SEND), "Sending");
  // The locale is still "C" here, so the Japanese text shows that clearing the option, not a
  // change of locale, brings it back.
  TavZmdSetOptions(0);
  EXPECT_EQ(Text(IDS_CAPTION_SEND), "アップロード中");
}

}  // namespace
