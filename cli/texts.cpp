/*
 * Holds the program's own messages in English and Japanese and picks the language at each look-up.
 * T() uses a key's number directly as an index into one constant table, and a compile-time check
 * keeps the table's order and the keys' numbers the same. Outcome names take another path:
 * OutcomeText() leaves them to the library unless the language is Japanese, when it has its own
 * words. Nothing is allocated or stored here, and the texts returned are string literals, so
 * callers neither free them nor need to copy them.
 */
#include "texts.h"

#include <iterator>

#include "tavzmd/caller.h"

namespace cli {
namespace {

// Compared with what TavZmdTextLanguage() returns; any other value selects the English texts.
constexpr unsigned kJapanese = 0x0411;

// One message in both languages. Many rows are pieces that callers join around a value, so their
// leading and trailing spaces matter and one side may be empty where a language needs nothing
// there. Main's greeting is TermOn, the name, TermOnEnd, the key and TermKeysHint: "on bash;
// Ctrl-A h: the keys" in English, while in Japanese TermOn is empty and the verb comes in
// TermOnEnd. Change such rows together with the code that joins them.
struct Row {
  // Read only by InKeyOrder(); a look-up goes by the row's position and does not search for the
  // key.
  Text key;
  const char* english;
  const char* japanese;
};

// In the order of the keys.
constexpr Row kTexts[] = {
    {Text::WhyAlreadyComplete, "already complete here", "すでに全部ここにあります"},
    {Text::WhyLocalLonger, "the file here is longer than the one offered; not resumed",
     "ここにあるファイルのほうが長いので再開しません"},
    {Text::WhyNameRefused, "not a safe file name", "安全なファイル名ではありません"},
    {Text::WhyNotWritable, "cannot be written here (or is a link)",
     "ここには書き込めません(またはリンクです)"},
    {Text::WhyNoRoom, "does not fit the free space", "空き容量が足りません"},
    {Text::WhyTooLarge, "4 GiB or more, past what the protocol's positions can carry",
     "4 GiB 以上あり、プロトコルの位置では表せません"},
    {Text::WhyStreamDamaged, "a block arrived damaged, and YMODEM-g cannot repeat one",
     "ブロックが壊れて届き、YMODEM-g では再送できません"},
    {Text::WhyEndedShort, "incomplete: it ended before its announced size",
     "不完全: 告げられた大きさの前に終わりました"},
    {Text::WhyChanged, "changed while being sent", "送信中に変わりました"},
    {Text::WhyPathUnsafe,
     "a path that could leave the receive directory (absolute, a drive or backslash, or an "
     "empty, '.' or '..' part)",
     "受信ディレクトリの外に出うるパスです(絶対パス、ドライブ、バックスラッシュ、空・「.」・「.."
     "」の部分)"},
    {Text::WhyPathLink, "a part of the path is a symbolic link here",
     "パスの一部がここではシンボリックリンクです"},
    {Text::WhyBadSize, "its size cannot be read", "大きさが読めません"},
    {Text::IdleTimedOut, "timed out: nothing received or sent for ", "タイムアウト: 送受信なしで "},
    {Text::Cancelled, "cancelled", "中断"},
    {Text::CarrierLost, "carrier lost", "キャリア断"},
    {Text::LineClosed, "the line closed", "回線が閉じました"},
    {Text::PeerTimedOut, "timed out: no answer from the peer for ",
     "タイムアウト: 相手の応答なしで "},
    {Text::PeerAnswersUnusable, "timed out: the peer's answers arrived damaged or out of turn",
     "タイムアウト: 相手の応答が壊れているか、順番が合いません"},
    {Text::Failed, "failed: ", "失敗: "},
    {Text::TooManyErrors, "too many errors in a row", "エラーが続きすぎました"},
    {Text::SkippedByReceiver, "skipped by the receiver", "受信側がスキップしました"},
    {Text::FileError, "file error", "ファイルエラー"},
    {Text::File, "file", "ファイル"},
    {Text::Files, "files", "ファイル"},
    {Text::Bytes, " bytes", " バイト"},
    {Text::Took, " in ", "、所要 "},
    {Text::Seconds, " s", " 秒"},
    {Text::FileBytes, ", file ", "、ファイル "},
    {Text::Retry, "retry", "回の再試行"},
    {Text::Retries, "retries", "回の再試行"},
    {Text::Skipped, " skipped", " 件スキップ"},
    {Text::Refused, " refused", " 件拒否"},
    {Text::NotSentCount, " not sent", " 件未送信"},
    {Text::KeptUnfinished, "; kept unfinished as ", "; 未完了のまま残したファイル: "},
    {Text::BytesSent, " sent", " 送信済み"},
    {Text::BytesAcknowledged, " acknowledged", " 受領確認済み"},
    {Text::NotReceived, ": not received: ", ": 受信していません: "},
    {Text::NotReceivedNotAsked, "it exists here, and there was no terminal to ask on",
     "すでにここにあり、尋ねる端末もありませんでした"},
    {Text::NoTerminalToName, "a file could not be created and no terminal to ask on",
     "ファイルを作れず、尋ねる端末もありません"},
    {Text::CancellingTransfer, "cancelling the transfer", "転送を中断します"},
    {Text::ExistsSkipped, " exists; skipped (no terminal to ask on)",
     " はすでにあるのでスキップしました(尋ねる端末がありません)"},
    {Text::IdleCancelling, "nothing received or sent for ", "送受信なしで "},
    {Text::IdleCancellingEnd, " s; cancelling", " 秒たったので中断します"},
    {Text::WaitingForReceiver, "waiting for the receiver to start; Ctrl-C cancels",
     "受信側の開始を待っています。Ctrl-C で中断します"},
    {Text::WaitingForSender, "waiting for the sender to start; Ctrl-C cancels",
     "送信側の開始を待っています。Ctrl-C で中断します"},
    {Text::NotSent, " (not sent)", " (送信しません)"},
    {Text::NotStarted, "the transfer could not be started", "転送を開始できませんでした"},
    {Text::Interrupted, "interrupted", "強制終了しました"},
    {Text::NotRegularFile, "not a regular file", "通常のファイルではありません"},
    {Text::FileTooLarge, "too large (4 GiB or more, past what the protocols' positions can carry)",
     "大きすぎます(4 GiB 以上あり、プロトコルの位置では表せません)"},
    {Text::IsDirectory, "is a directory", "ディレクトリです"},
    {Text::ExistsUseOverwrite, "exists (--on-exists overwrite replaces it)",
     "すでにあります(--on-exists overwrite で置き換えます)"},
    {Text::PathTooLong, "path too long", "パスが長すぎます"},
    {Text::TermKeySend, "s  send files (ZMODEM, YMODEM or an XMODEM form)",
     "s  ファイルを送る (ZMODEM、YMODEM または XMODEM の形式)"},
    {Text::TermKeyReceive, "r  receive (ZMODEM, YMODEM or an XMODEM form)",
     "r  受信する (ZMODEM、YMODEM または XMODEM の形式)"},
    {Text::TermKeyAutoStart, "a  auto-start on or off", "a  自動開始の入/切"},
    {Text::TermKeyHelp, "h  this list", "h  この一覧"},
    {Text::TermKeyQuit, "q  quit", "q  終了"},
    {Text::TermSend, "send", "送信"},
    {Text::TermReceive, "receive", "受信"},
    {Text::TermProtocols, " with z ZMODEM, y YMODEM, k XMODEM-1K, c XMODEM-CRC, x XMODEM [z]: ",
     "のプロトコル: z ZMODEM、y YMODEM、k XMODEM-1K、c XMODEM-CRC、x XMODEM [z]: "},
    {Text::TermProtocolOneOf, "one of z, y, k, c, x (Ctrl-C: none)",
     "z、y、k、c、x のどれか (Ctrl-C: なし)"},
    {Text::TermFilesToSend, "tavzmd: files to send: ", "tavzmd: 送るファイル: "},
    {Text::TermFileToWrite, "tavzmd: file to write: ", "tavzmd: 書き込むファイル: "},
    {Text::TermAutoStartOn, "auto-start on", "自動開始: 入"},
    {Text::TermAutoStartOff, "auto-start off", "自動開始: 切"},
    {Text::TermKeysAfter, "keys after ", ""},
    {Text::TermKeysAfterEnd, ":", " に続くキー:"},
    {Text::TermSends, "  sends ", "  "},
    {Text::TermSendsEnd, "", " を送る"},
    {Text::TermNoSuchKey, "no such key; ", "そのキーはありません。"},
    {Text::TermNoSuchKeyEnd, " h lists them", " h で一覧を表示します"},
    {Text::TermOtherEndWaits, "tavzmd: the other end waits for files; send (empty: none): ",
     "tavzmd: 相手がファイルを待っています。送るファイル (空行: なし): "},
    {Text::TermNothingSent, "nothing sent", "何も送りませんでした"},
    {Text::TermReceiveAsk, "tavzmd: the other end starts a ZMODEM send; receive? [Y/n] ",
     "tavzmd: 相手が ZMODEM の送信を始めます。受信しますか？ [Y/n] "},
    {Text::TermNotReceived, "not received", "受信しませんでした"},
    {Text::TermLineIsThisTerminal, "-l -: the line cannot be this terminal itself",
     "-l -: この端末自身は回線にできません"},
    {Text::TermListening, "listening on ", "待ち受け中: "},
    {Text::TermOn, "on ", ""},
    {Text::TermOnEnd, "; ", " に接続しました。"},
    {Text::TermKeysHint, " h: the keys", " h: キーの一覧"},
    {Text::TermOneFile, "this protocol sends one file",
     "このプロトコルで送れるのは 1 ファイルだけです"},
    {Text::TermPty, "a pty for the command: ", "コマンド用の pty: "},
    {Text::TermCommandNotStarted,
     "the command could not be started: ", "コマンドを開始できませんでした: "},
};

// Proves at compile time that row i belongs to the key with number i. A row that is missing in the
// middle, doubled or swapped shifts a key away from its index: with rows 3 and 4 exchanged, i = 3
// meets key 4 and the result is false.
constexpr bool InKeyOrder() {
  for (std::size_t i = 0; i < std::size(kTexts); ++i) {
    if (static_cast<std::size_t>(kTexts[i].key) != i) return false;
  }
  // Catches rows missing at the end, which the loop cannot see because the rows before them still
  // match. It names the last key, so a key added after TermCommandNotStarted has to take its place
  // here along with getting its row.
  return std::size(kTexts) == static_cast<std::size_t>(Text::TermCommandNotStarted) + 1;
}
// Stops the build when the table and the keys differ. T() indexes without a range check on the
// strength of this.
static_assert(InKeyOrder(), "one row per key, in the keys' order");

// Asks the library each time and keeps no copy, so a look-up follows whatever language the library
// reports at that moment.
bool Japanese() { return TavZmdTextLanguage() == kJapanese; }

}  // namespace

// Returns a whole message or a piece of one, never null for a key of the enum. ExitOnSecondSignal
// calls this on its way out of a signal handler, so it has to stay a plain read: no allocation, no
// lock and no table built on first use.
const char* T(Text text) {
  const Row& row = kTexts[static_cast<std::size_t>(text)];
  return Japanese() ? row.japanese : row.english;
}

// The name of a transfer's outcome, given as one of the library's TAVZMD_ codes. It takes an int
// rather than a Text key, and these codes are not indexes into kTexts.
const char* OutcomeText(int outcome) {
  // Outside Japanese the library's own wording is used, so English outcome names are not to be
  // looked for here.
  if (!Japanese()) return TavZmdOutcomeText(outcome);
  switch (outcome) {
    case TAVZMD_NONE:
      return "転送なし";
    case TAVZMD_COMPLETED:
      return "完了";
    // The same word as the Text::Cancelled row. The carrier-lost and file-error names below also
    // repeat their rows in kTexts, so a change of wording belongs in both places.
    case TAVZMD_CANCELLED:
      return "中断";
    // Says that the other end cancelled, to keep it apart from the plain "cancelled" above.
    case TAVZMD_PEER_CANCELLED:
      return "相手が中断";
    case TAVZMD_TIMED_OUT:
      return "タイムアウト";
    case TAVZMD_CARRIER_LOST:
      return "キャリア断";
    case TAVZMD_FILE_ERROR:
      return "ファイルエラー";
    case TAVZMD_REFUSED:
      return "拒否";
    // Says that the transfer switched to XMODEM, so it reads as a change of protocol rather than
    // as a failure.
    case TAVZMD_HANDED_OVER:
      return "XMODEM に切り替え";
    case TAVZMD_FAILED:
      return "失敗";
    case TAVZMD_SKIPPED:
      return "スキップ";
    case TAVZMD_ABORTED:
      return "打ち切り";
    // A code without a Japanese name here still gets the library's text, so an outcome added to
    // the library does not leave the caller without one.
    default:
      return TavZmdOutcomeText(outcome);
  }
}

}  // namespace cli
