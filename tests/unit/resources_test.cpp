// The library's resources: every string of the table through the string
// service, the existing-file dialog template, the version block and the
// export ordinals.
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The static runs the registration on the first call and keeps the handle, so later tests share
// one module instead of registering the table again.
win::HINSTANCE Module() {
  static const win::HINSTANCE module = win::RegisterModule("TAVZMD32", &TavZmdResources());
  return module;
}

struct StringCase {
  win::UINT id;
  const char* text;
};

class StringTableTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringTableTest, LoadsTheExactText) {
  char buffer[256];
  // The returned length is in bytes and leaves out the NUL, so id 204 must give 19. The buffer has
  // to hold the whole text with its NUL, or the comparison would fail for lack of room.
  const int length = win::LoadStringA(Module(), GetParam().id, buffer, sizeof buffer);
  EXPECT_EQ(length, static_cast<int>(std::string(GetParam().text).size()));
  EXPECT_STREQ(buffer, GetParam().text);
}

// Ids 201 to 212 run without a gap, one test run per row. Text 209 is two pairs of label and
// pattern with a bar after each part, and 211 has a line feed inside; both must come through
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Strings, StringTableTest,
    ::testing::Values(StringCase{201, "ダウンロード中"}, StringCase{202, "アップロード中"},
                      StringCase{203, "ZMODEM"}, StringCase{204, "XMODEM(128Byte SUM)"},
                      StringCase{205, "XMODEM(128Byte CRC)"},
                      StringCase{206, "XMODEM(1024Byte CRC)"}, StringCase{207, "YMODEM"},
                      StringCase{208, "YMODEM-G"},
                      StringCase{209, "全ファイル|*.*|LHAファイル|*.LZH|"},
                      StringCase{210, "受信ファイル名の指定"},
                      StringCase{211, "ホストからデータが転送されてきません。\n処理を中断します"},
                      StringCase{212, "タイムアウト"}));

// 200 and 213 are the neighbours just outside the table's range; a missing id returns 0 rather
// than a nearby text.
TEST(ResourcesTest, TheTableHoldsTwelveStrings) {
  EXPECT_EQ(TavZmdResources().stringCount, 12u);
  char buffer[16];
  EXPECT_EQ(win::LoadStringA(Module(), 200, buffer, sizeof buffer), 0);
  EXPECT_EQ(win::LoadStringA(Module(), 213, buffer, sizeof buffer), 0);
}

struct ItemCase {
  win::WORD id;
  const char* kind;
  win::DWORD style;
  short x, y, cx, cy;
  const char* text;
};

// Rows follow the template's item order because the test pairs them by index. The buttons are 14
// high and 16 apart, so the last one, at 78, ends at 92, inside the dialog's height of 98.
const ItemCase kItems[] = {
    {0xFFFF, "STATIC", 0x50020001, 13, 4, 155, 10, "同名ファイルがすでに存在しています。"},
    {0xFFFF, "STATIC", 0x50020001, 12, 16, 156, 10, "以下の項目を選択してください。"},
    {1, "BUTTON", 0x50010001, 10, 30, 160, 14, "上書きする"},
    {2, "BUTTON", 0x50010000, 10, 46, 160, 14, "継続する"},
    {3, "BUTTON", 0x50010000, 10, 62, 160, 14, "ファイル名の変更"},
    {4, "BUTTON", 0x50010000, 10, 78, 160, 14, "受信キャンセル"},
};

TEST(ResourcesTest, FileSelectDialogTemplate) {
  const win::DialogTemplate* t =
      win::FindDialogTemplate(Module(), win::MAKEINTRESOURCEA(IDD_TAVZMD_FILESELECT));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->style, 0x90C00040u);
  EXPECT_EQ(t->exStyle, 0u);
  EXPECT_EQ(t->x, 0);
  EXPECT_EQ(t->y, 0);
  EXPECT_EQ(t->cx, 180);
  EXPECT_EQ(t->cy, 98);
  EXPECT_STREQ(t->className, "KupDlg");
  EXPECT_STREQ(t->title, "");
  EXPECT_EQ(t->pointSize, 10);
  EXPECT_STREQ(t->fontName, "fixedsys");
  // A differing count must stop the test here: the loop is bounded by the template's own count and
  // would read past kItems if that were larger.
  ASSERT_EQ(t->itemCount, std::size(kItems));
  for (std::size_t i = 0; i < t->itemCount; ++i) {
    const win::DialogItem& got = t->items[i];
    const ItemCase& want = kItems[i];
    EXPECT_EQ(got.id, want.id) << i;
    EXPECT_STREQ(got.kind, want.kind) << i;
    EXPECT_EQ(got.style, want.style) << i;
    EXPECT_EQ(got.x, want.x) << i;
    EXPECT_EQ(got.y, want.y) << i;
    EXPECT_EQ(got.cx, want.cx) << i;
    EXPECT_EQ(got.cy, want.cy) << i;
    EXPECT_STREQ(got.text, want.text) << i;
  }
}

TEST(ResourcesTest, VersionBlock) {
  EXPECT_STREQ(kTavZmdVersion.fileDescription, "XYZ/MODEM処理");
  EXPECT_STREQ(kTavZmdVersion.internalName, "TAVZMD32");
  EXPECT_STREQ(kTavZmdVersion.fileVersion, "1.115");
  EXPECT_STREQ(kTavZmdVersion.productVersion, "4.170");
}

TEST(ResourcesTest, ExportOrdinals) {
  // Row i holds ordinal i + 1. The two names differ from ordinal 10 on, where the decorated one
  // carries stdcall's leading underscore and argument byte count: @16 stands for four 4-byte
  // arguments.
  const ExportOrdinal expected[] = {
      {1, "TavZmdZMODEM_R", "TavZmdZMODEM_R"},
      {2, "TavZmdZMODEM_S", "TavZmdZMODEM_S"},
      {3, "TavZmdXR_SUM", "TavZmdXR_SUM"},
      {4, "TavZmdXR_CRC", "TavZmdXR_CRC"},
      {5, "TavZmdXR_1K", "TavZmdXR_1K"},
      {6, "TavZmdXS_SUM", "TavZmdXS_SUM"},
      {7, "TavZmdXS_CRC", "TavZmdXS_CRC"},
      {8, "TavZmdXS_1K", "TavZmdXS_1K"},
      {9, "TvaZmdSetDumMes", "TvaZmdSetDumMes"},
      {10, "_KupDpmDialogProc@16", "KupDpmDialogProc"},
      {11, "_KupDpmDialogWindowProc@16", "KupDpmDialogWindowProc"},
      {12, "_KupDpmWindowProc@16", "KupDpmWindowProc"},
      {13, "_WEP@4", "WEP"},
  };
  ASSERT_EQ(kTavZmdExportCount, 13);
  for (int i = 0; i < kTavZmdExportCount; ++i) {
    EXPECT_EQ(kTavZmdExports[i].ordinal, expected[i].ordinal);
    EXPECT_STREQ(kTavZmdExports[i].decoratedName, expected[i].decoratedName);
    EXPECT_STREQ(kTavZmdExports[i].exportedName, expected[i].exportedName);
  }
}

}  // namespace
