#!/usr/bin/env bash
# Japanese file names under Wine in code page 932 (which Wine takes from
# the Japanese locale), where the second byte of 表, ソ, 能 and 十 is 0x5C,
# the byte of '\': sent, received, in a receive directory named without
# its final separator, and kept as a backup, against lrzsz. On the Linux
# side Wine's files have UTF-8 names; the names on the wire are the code
# page's bytes, as lrzsz writes and reads them (the names are in lower
# case: lrzsz's YMODEM receiver turns an upper-case name into lower case).
# A peer sends the one file of its directory: socat's address syntax
# would take the 0x5C of a name in its command for an escape.
# Usage: japanese_names_test.sh WINDOWS_BUILD_DIR
set -euo pipefail
WINE_BUILD_DIR=$(realpath "$1")
locale -a 2>/dev/null | grep -qix 'ja_JP.utf-\?8' ||
  { echo "the locale ja_JP.UTF-8 is missing (scripts/install-deps.sh makes it)"; exit 1; }
export LANG=ja_JP.UTF-8
unset LC_ALL
source "$(dirname "$0")/wine_env.sh"
work=$(mktemp -d /tmp/tavzmd-wine-ja-XXXXXX)
trap 'wine_stop; rm -rf "$work"' EXIT
wine_start
source "$(dirname "$0")/cases.sh"

# The code page 932 bytes of each name, as lrzsz has them on the wire.
cp932() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }

# The test host's ZMODEM send (ordinal 2) announces 表.txt whole.
head -c 5000 /dev/urandom >"$work/表.txt"
mkdir "$work/zs"
run_case "zmodem send of 表.txt" "cd zs && exec rz -q" send "$(windows_path "$work/表.txt")" \
  "$work/表.txt" "$work/zs/$(cp932 表.txt)" 0

# The test host's ZMODEM receive (ordinal 1) into ソ, named without its
# final separator: the file lands inside it, under its own name.
mkdir "$work/ソ" "$work/out1"
cp "$work/表.txt" "$work/out1/$(cp932 表.txt)"
run_case "zmodem receive of 表.txt into ソ" "cd out1 && exec sz -q *" recv \
  "$(windows_path "$work/ソ")" "$work/表.txt" "$work/ソ/表.txt" 0

# The same through tavzmd.exe with YMODEM, both ways.
head -c 3000 /dev/urandom >"$work/能.txt"
rm -rf "$work/zs" && mkdir "$work/zs"
run_case "ymodem send of 能.txt" "cd zs && exec rb -q" "exe send -p ymodem" \
  "$(windows_path "$work/能.txt")" "$work/能.txt" "$work/zs/$(cp932 能.txt)" 0
mkdir "$work/十"
mkdir "$work/out2"
cp "$work/能.txt" "$work/out2/$(cp932 能.txt)"
run_case "ymodem receive of 能.txt into 十" "cd out2 && exec sb -q *" \
  "exe receive -p ymodem -d" "$(windows_path "$work/十")" "$work/能.txt" "$work/十/能.txt" 0

# An existing 能.txt kept as 能.BAK (its name cut at its own dot) before
# the new one replaces it.
printf 'the older one\n' >"$work/older"
cp "$work/older" "$work/十/能.txt"
backup_kept() {
  same "$1" "$2" 0 || return 1
  same "$work/older" "$work/十/能.BAK" 0 || { echo "no backup 能.BAK: $(ls "$work/十" | tr '\n' ' ')"; return 1; }
}
run_case "zmodem receive over 能.txt, backup" "cd out2 && exec sz -q *" \
  "exe receive --on-exists backup -d" "$(windows_path "$work/十")" "$work/能.txt" \
  "$work/十/能.txt" backup_kept

echo "$passed passed, $failed failed"
[ "$failed" = 0 ] || echo "logs: $wine_log"
((failed == 0))
