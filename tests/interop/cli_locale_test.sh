#!/usr/bin/env bash
# The library's texts in the user's language: the captions of a transfer
# (and the existing-file prompt's texts with them) are English under the C
# locale and under a locale of another language, and the library's own
# Japanese ones under a Japanese locale (built here with localedef, since
# a fresh machine has none). The file is shown as the user typed it. The
# system's own texts (strerror) print in the locale's character set.
set -uo pipefail
work=$(mktemp -d /tmp/tavzmd-locale-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
head -c 5000 /dev/urandom > original
mkdir in

# expect EXPECTED ENV...: a ZMODEM send to our receive under the
# environment ENV; the first lines of the two sides must be EXPECTED.
expect() {
  local expected=$1
  shift
  rm -f in/original send.log receive.log
  env "$@" "$TAVZMD_TOOLS/pair_run" --timeout 30 \
    "$TAVZMD send --progress plain original 2>send.log" \
    "$TAVZMD receive --progress plain -d in 2>receive.log" >/dev/null 2>&1 ||
    fail "$*: transfer: $(cat send.log receive.log)"
  cmp -s original in/original || fail "$*: the file differs"
  local got
  got=$(head -n 1 send.log; head -n 1 receive.log)
  [ "$got" = "$expected" ] || fail "$*: expected '$expected', got '$got'"
}

english=$'Sending: original (ZMODEM)\nReceiving: original (ZMODEM), 5000 bytes'
expect "$english" LC_ALL=C
# Under C every text of both sides is English: nothing but ASCII.
LC_ALL=C "$TAVZMD" send no-such-file 2>c-error.log
LC_ALL=C grep -q $'[\x80-\xff]' send.log receive.log c-error.log &&
  fail "C: text that is not English: $(cat send.log receive.log c-error.log)"
expect "$english" LC_ALL= LANG=de_DE.UTF-8

mkdir locales
if localedef -i ja_JP -f UTF-8 locales/ja_JP.UTF-8 2>/dev/null; then
  japanese=$'アップロード中: original (ZMODEM)\nダウンロード中: original (ZMODEM), 5000 バイト'
  expect "$japanese" LOCPATH="$work/locales" LC_ALL= LANG=ja_JP.UTF-8
  # The summary is Japanese too, and its numbers keep their points.
  grep -q '^tavzmd: 完了: 1 ファイル, 5000 バイト (4.9 KiB)、所要 [0-9]*\.[0-9][0-9] 秒' send.log ||
    fail "ja summary: $(tail -n 1 send.log)"
  # The system's own texts print in the locale's character set, not as
  # question marks.
  LOCPATH="$work/locales" LC_ALL= LANG=ja_JP.UTF-8 "$TAVZMD" send no-such-file 2>ja-error.log
  grep -q 'no-such-file: そのようなファイル' ja-error.log || fail "ja strerror: $(cat ja-error.log)"
  grep -q '?' ja-error.log && fail "ja strerror has question marks: $(cat ja-error.log)"
else
  fail "localedef could not build ja_JP.UTF-8 (is the locales package installed?)"
fi

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
