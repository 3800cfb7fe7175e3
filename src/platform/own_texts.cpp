// The stand-ins' own texts, English and Japanese side by side. Numbers,
// names and units stay as they are in both.
#include "platform/own_texts.h"

#include <iterator>

#include "platform/win.h"

namespace win {
namespace {

struct Row {
  // Read only by the compile-time check below; the lookup goes by a row's position.
  OwnText key;
  const char* english;
  const char* japanese;
};

// In the order of the keys.
constexpr Row kTexts[] = {
    {OwnText::Choice, "choice: ", "番号を選んでください: "},
    {OwnText::AnswerWithNumber, "Please answer with one of the numbers shown.\n",
     "表示された番号のどれかで答えてください。\n"},
    {OwnText::OkCancel, "1 OK, 2 Cancel: ", "1 OK、2 キャンセル: "},
    {OwnText::Ok, "1 OK: ", "1 OK: "},
    {OwnText::FileToSend, "File to send", "送信するファイル"},
    {OwnText::FileToSave, "File to save", "保存するファイル"},
    {OwnText::FileDialogHint,
     ", empty line for that, '-' to cancel: ", "、空行でそのまま、'-' で取り消し: "},
    {OwnText::ReplaceIt, " exists. Replace it? [y/N] ",
     " はすでにあります。置き換えますか？ [y/N] "},
    {OwnText::KeepBackup, "Keep the old file as a backup, then overwrite it",
     "バックアップを残して上書きする"},
    {OwnText::SkipFile, "Skip this file", "このファイルをスキップする"},
    {OwnText::BatchFile, "file ", "ファイル "},
    {OwnText::BatchOf, " of ", "/"},
    {OwnText::PlainOf, " of ", " / "},
    {OwnText::PlainBytes, " bytes", " バイト"},
    {OwnText::PlainFrom, ", from ", "、開始位置 "},
    {OwnText::TimeLeft, " ETA ", " 残り "},
};
constexpr bool InKeyOrder() {
  for (std::size_t i = 0; i < std::size(kTexts); ++i) {
    // Swapping the BatchOf and PlainOf rows, for instance, puts key 12 at index 11 and stops the
    // build.
    if (static_cast<std::size_t>(kTexts[i].key) != i) return false;
  }
  // Catches rows missing at the end, which the loop can't see: TimeLeft is 15, so 16 rows are
  // needed. A key added after TimeLeft has to take its place here.
  return std::size(kTexts) == static_cast<std::size_t>(OwnText::TimeLeft) + 1;
}
static_assert(InKeyOrder(), "one row per key, in the keys' order");

}  // namespace

const char* OwnTextOf(OwnText text) {
  // Indexes without a search or a bounds check, relying on the assertion above and on a declared
  // key.
  const Row& row = kTexts[static_cast<std::size_t>(text)];
  // The language is read at each call, so a change shows in the next text fetched. The starting
  // value 0 gives Japanese too. The result points to a string literal, which the caller must not
  // free.
  return GetThreadUILanguage() == kLangEnglishUs ? row.english : row.japanese;
}

}  // namespace win
