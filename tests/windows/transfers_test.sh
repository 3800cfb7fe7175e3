#!/usr/bin/env bash
# Real transfers under Wine: the test host calls the DLL's entry points by
# ordinal (and tavzmd.exe, the command-line tool, its linked-in ones) on a
# COM port that Wine maps to a pty made by socat, with lrzsz
# on the other end. ZMODEM and XMODEM-1K, both ways, files of 0, 1, 1024,
# 1025 bytes and 1 MB random; every file compared byte for byte (an XMODEM
# file up to the 0x1A fill of its last block); the 128-byte XMODEM forms
# with checksum and CRC-16 both ways. tavzmd.exe's batches with
# ZMODEM and YMODEM both ways, YMODEM-g, --crc16 and --escape-all. Then the person's part, done
# by the test host: the file-exists dialog answered with overwrite and with
# skip, and Cancel pressed in the progress window; and a hang-up.
# Usage: transfers_test.sh WINDOWS_BUILD_DIR
set -euo pipefail
WINE_BUILD_DIR=$(realpath "$1")
source "$(dirname "$0")/wine_env.sh"
work=$(mktemp -d /tmp/tavzmd-wine-XXXXXX)
trap 'wine_stop; rm -rf "$work"' EXIT
wine_start

sizes=(0 1 1024 1025 1048576)
source "$(dirname "$0")/cases.sh"

for size in "${sizes[@]}"; do
  f="$work/s$size.bin"
  head -c "$size" /dev/urandom >"$f"

  mkdir -p "$work/zr" && rm -f "$work/zr/"*
  run_case "zmodem receive $size" "sz -q s$size.bin" recv "$(windows_path "$work/zr")\\" \
    "$f" "$work/zr/s$size.bin" 0

  mkdir -p "$work/zs" && rm -f "$work/zs/"*
  run_case "zmodem send $size" "cd zs && exec rz -q" send "$(windows_path "$f")" \
    "$f" "$work/zs/s$size.bin" 0

  rm -f "$work/xr.bin"
  run_case "xmodem-1k receive $size" "sx -q -k s$size.bin" xrecv "$(windows_path "$work/xr.bin")" \
    "$f" "$work/xr.bin" 1024

  rm -f "$work/xs.bin"
  run_case "xmodem-1k send $size" "rx -q -c xs.bin" xsend "$(windows_path "$f")" \
    "$f" "$work/xs.bin" 1024
done

# The 128-byte XMODEM forms, checksum and CRC-16, both ways.
f="$work/s1025.bin"
for form in sum crc; do
  crc=""
  [ "$form" = crc ] && crc="-c"
  rm -f "$work/xr.bin"
  run_case "xmodem-$form receive" "sx -q s1025.bin" "xrecv-$form" "$(windows_path "$work/xr.bin")" \
    "$f" "$work/xr.bin" 128
  rm -f "$work/xs.bin"
  run_case "xmodem-$form send" "rx -q $crc xs.bin" "xsend-$form" "$(windows_path "$f")" \
    "$f" "$work/xs.bin" 128
done

# The same through tavzmd.exe, the command-line tool, for the 1 MB file.
f="$work/s1048576.bin"
rm -rf "$work/zr" && mkdir "$work/zr"
run_case "tavzmd.exe zmodem receive" "sz -q s1048576.bin" "exe receive -p zmodem -d" \
  "$(windows_path "$work/zr")" "$f" "$work/zr/s1048576.bin" 0
rm -rf "$work/zs" && mkdir "$work/zs"
run_case "tavzmd.exe zmodem send" "cd zs && exec rz -q" "exe send -p zmodem" \
  "$(windows_path "$f")" "$f" "$work/zs/s1048576.bin" 0
rm -f "$work/xr.bin"
run_case "tavzmd.exe xmodem-1k receive" "sx -q -k s1048576.bin" "exe receive -p xmodem-1k" \
  "$(windows_path "$work/xr.bin")" "$f" "$work/xr.bin" 1024
rm -f "$work/xs.bin"
run_case "tavzmd.exe xmodem-1k send" "rx -q -c xs.bin" "exe send -p xmodem-1k" \
  "$(windows_path "$f")" "$f" "$work/xs.bin" 1024

# tavzmd.exe at the Linux tool's transfers: batches both ways with ZMODEM
# and YMODEM, YMODEM-g, 16-bit CRCs only and escape-all; every file
# compared, and the summary line as the Linux tool writes it.
rm -rf "$work/batch" && mkdir "$work/batch"
for n in 1 2 3; do head -c $((n * 70000 + n)) /dev/urandom >"$work/batch/b$n.bin"; done
batch=$(windows_path "$work/batch/b1.bin")\|$(windows_path "$work/batch/b2.bin")\|$(windows_path "$work/batch/b3.bin")

# same_files SOURCE_DIR DEST_DIR: every file of the source arrived whole.
same_files() {
  local f
  for f in "$1"/*; do
    same "$f" "$2/$(basename "$f")" 0 >/dev/null || { echo "$(basename "$f"): $(same "$f" "$2/$(basename "$f")")"; return 1; }
  done
}
# summary_of SOURCE_DIR: the tool's last summary (on its stderr, which
# wine_run keeps in the Wine log) is that of a completed transfer of the
# source's files and bytes.
summary_of() {
  local files bytes line
  files=$(find "$1" -type f | wc -l)
  bytes=$(cat "$1"/* | wc -c)
  line=$(grep -a '^tavzmd: ' "$wine_log" | tail -1)
  grep -q "^tavzmd: completed: $files files, $bytes bytes[ (]" <<<"$line" ||
    { echo "summary: $line"; return 1; }
}
batch_check() { same_files "$@" && summary_of "$1"; }

rm -rf "$work/zs" && mkdir "$work/zs"
run_case "tavzmd.exe zmodem batch send" "cd zs && exec rz -q" "exe send" "$batch" \
  "$work/batch" "$work/zs" batch_check
rm -rf "$work/zr" && mkdir "$work/zr"
run_case "tavzmd.exe zmodem batch receive, 16-bit CRCs" "cd batch && exec sz -q b1.bin b2.bin b3.bin" \
  "exe receive --crc16 -d" "$(windows_path "$work/zr")" "$work/batch" "$work/zr" batch_check
rm -rf "$work/zr" && mkdir "$work/zr"
run_case "tavzmd.exe zmodem receive, escape-all" "cd batch && exec sz -q -e b1.bin b2.bin b3.bin" \
  "exe receive --escape-all -d" "$(windows_path "$work/zr")" "$work/batch" "$work/zr" batch_check
rm -rf "$work/zs" && mkdir "$work/zs"
run_case "tavzmd.exe zmodem send, escape-all" "cd zs && exec rz -q -e" "exe send --escape-all" \
  "$batch" "$work/batch" "$work/zs" batch_check
rm -rf "$work/zs" && mkdir "$work/zs"
run_case "tavzmd.exe ymodem batch send" "cd zs && exec rb -q" "exe send -p ymodem" "$batch" \
  "$work/batch" "$work/zs" batch_check
rm -rf "$work/zr" && mkdir "$work/zr"
run_case "tavzmd.exe ymodem batch receive" "cd batch && exec sb -q b1.bin b2.bin b3.bin" \
  "exe receive -p ymodem -d" "$(windows_path "$work/zr")" "$work/batch" "$work/zr" batch_check
rm -rf "$work/zr" && mkdir "$work/zr"
run_case "tavzmd.exe ymodem-g receive" "cd batch && exec sb -q b1.bin b2.bin b3.bin" \
  "exe receive -p ymodem-g -d" "$(windows_path "$work/zr")" "$work/batch" "$work/zr" batch_check

# An existing file: replaced when the person says so, kept when not.
old="$work/old.bin"
printf 'an older file\n' >"$old"
new="$work/s1048576.bin"
rm -rf "$work/zr" && mkdir "$work/zr" && cp "$old" "$work/zr/s1048576.bin"
run_case "file exists: overwrite" "sz -q s1048576.bin" recv "$(windows_path "$work/zr")\\" \
  "$new" "$work/zr/s1048576.bin" 0 overwrite
rm -rf "$work/zr" && mkdir "$work/zr" && cp "$old" "$work/zr/s1048576.bin"
run_case "file exists: skip" "sz -q s1048576.bin" recv "$(windows_path "$work/zr")\\" \
  "$old" "$work/zr/s1048576.bin" 0 skip

# Cancel in the progress window, pressed as soon as it shows: the transfer
# ends (the final notification comes) before the file is all there.
head -c $((8 * 1048576)) /dev/urandom >"$work/large.bin"
rm -rf "$work/zr" && mkdir "$work/zr"
run_case "cancel from the progress window" "sz -q large.bin" recv "$(windows_path "$work/zr")\\" \
  "$work/large.bin" "$work/zr/large.bin" shorter cancel

# The sender is stopped a second after the host's first byte and the
# line hangs up: the lost carrier ends the transfer.
rm -rf "$work/zr" && mkdir "$work/zr"
first_byte="dd bs=1 count=1 status=none >/dev/null"
run_case "hang-up in mid-transfer" "$first_byte; timeout 1 sz -q large.bin" recv \
  "$(windows_path "$work/zr")\\" "$work/large.bin" "$work/zr/large.bin" shorter

# tavzmd.exe tells a transfer that did not complete by its exit status, 1.
rm -rf "$work/zr" && mkdir "$work/zr" && rm -f "$link"
(cd "$work" && exec timeout 90 socat -t 2 PTY,link="$link",raw,echo=0 \
  SYSTEM:"$first_byte; timeout 1 sz -q large.bin",stderr 2>>"$work/peer.log") &
socat_pid=$!
for _ in $(seq 50); do [ -L "$link" ] && break; sleep 0.1; done
exe_rc=0
wine_run 90 tavzmd.exe receive -l "$port" -d "$(windows_path "$work/zr")" >>"$work/host.log" 2>&1 ||
  exe_rc=$?
wait "$socat_pid" || true
if [ "$exe_rc" = 1 ]; then
  echo "ok   tavzmd.exe exit 1 after a hang-up"
  passed=$((passed + 1))
else
  echo "FAIL tavzmd.exe exit $exe_rc after a hang-up (expected 1): $(tail -1 "$work/host.log")"
  failed=$((failed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ] || echo "logs: $wine_log"
((failed == 0))
