#!/usr/bin/env bash
# `tavzmd term -- bash` in a real terminal (tmux) in one language: under C
# and under ja_JP.UTF-8, sz's file received, the rz prompt answered with a
# file, a receive cancelled with Ctrl-C and the keys' help; every line of
# ours on the screen is in the locale's language (under C nothing but
# ASCII; under ja_JP.UTF-8 Japanese, with no English word beside the
# names, numbers, units, protocol and key names), and no question mark
# stands in for a character.
set -uo pipefail
tavzmd=${TAVZMD:?}
work=$(mktemp -d /tmp/tavzmd-termlang-XXXXXX)
source "$(dirname "$0")/term_session.sh"
trap 'stop_tmux; rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir recv rzdir src
head -c 40000 /dev/urandom > src/a.bin
head -c 30000 /dev/urandom > src/c.bin
truncate -s 2G src/big.bin
# The pane shows UTF-8 whatever the locale the test runs in.
export LC_CTYPE=C.UTF-8

ja_env="LC_ALL= LANG=ja_JP.UTF-8"
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  mkdir locales
  localedef -i ja_JP -f UTF-8 locales/ja_JP.UTF-8 2>/dev/null ||
    { echo "FAIL ja_JP.UTF-8 is missing and cannot be built"; exit 1; }
  ja_env="$ja_env LOCPATH=$work/locales"
fi

# session LABEL ENV RECEIVED SUMMARY-REGEX: one session's paths; what the
# screen showed of ours is left in ours.LABEL.
session() {
  local label=$1 env=$2 received=$3 summary=$4
  rm -f recv/* rzdir/*
  start_pane bash --norc --noprofile
  type_line "PS1='out\$ '"
  wait_for '^out\$ $' "$label: the outer shell"
  type_line "env $env $tavzmd term -d recv -- bash --norc --noprofile"
  wait_for 'Ctrl-A h' "$label: the session's first line"
  type_line "PS1='in\$ '; cd src"
  wait_for '^in\$ $' "$label: the shell inside"
  : > "ours.$label"
  keep() { screen | grep '^tavzmd: \|^  [a-zA-Z]\|^Receiving\|^Sending\|ダウンロード中\|アップロード中' >> "ours.$label"; }
  keep
  fresh_screen
  type_line "sz a.bin"
  wait_for "tavzmd: $summary" "$label: sz a.bin received" &&
    check "$label: a.bin arrived identical" cmp -s src/a.bin recv/a.bin
  keep
  fresh_screen
  type_line "cd ../rzdir; rz"
  wait_for '(empty: none|空行: なし)\): $' "$label: the prompt for files"
  tm send-keys -l "src/c.bin"
  tm send-keys Enter
  wait_for "tavzmd: $summary" "$label: rz received" &&
    check "$label: c.bin arrived identical" cmp -s src/c.bin rzdir/c.bin
  keep
  fresh_screen
  type_line "cd ../src; sz big.bin"
  wait_for "$received" "$label: the bar of big.bin"
  tm send-keys C-c
  wait_for '^in\$ $' "$label: the prompt after the cancel"
  keep
  fresh_screen
  tm send-keys C-a h
  wait_for '^  Ctrl-A' "$label: the keys' help"
  keep
  tm send-keys C-a q
  wait_for '^out\$ $' "$label: the outer shell after quitting"
  stop_tmux
}

session C "LC_ALL=C" 'Receiving big\.bin' 'completed: 1 file'
check "C: each line of ours shown" test "$(wc -l < ours.C)" -ge 10
check "C: only ASCII: $(LC_ALL=C grep -n $'[\x80-\xff]' ours.C)" \
  bash -c "! LC_ALL=C grep -q $'[\x80-\xff]' ours.C"
check "C: the cancel is shown" grep -q '^tavzmd: cancelled' ours.C

session ja "$ja_env" 'ダウンロード中 big\.bin' '完了: 1 ファイル'
check "ja: each line of ours shown" test "$(wc -l < ours.ja)" -ge 10
check "ja: the cancel is shown" grep -q '^tavzmd: 中断' ours.ja
# What may stay as it is: the tool's name, files, protocols, units, keys.
english=$(sed -E 's#tavzmd|[a-z]+\.bin(\.part)?|src/|recv/|bash|ZMODEM|YMODEM|XMODEM|KiB|MiB|B/s|\bB\b|Ctrl-[A-Z]|\[Y/n\]|\bpty\b##g' ours.ja |
  grep -E '[A-Za-z]{2,}')
check "ja: no English words: $english" test -z "$english"
check "ja: no question marks: $(grep '?' ours.ja)" bash -c '! grep -q "?" ours.ja'
japanese='[\x{3040}-\x{30ff}\x{4e00}-\x{9fff}]'
check "ja: every line of ours is Japanese: $(grep -vP "$japanese" ours.ja)" \
  bash -c "! grep -vP '$japanese' ours.ja | grep -q ."

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
