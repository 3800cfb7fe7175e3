#!/usr/bin/env bash
# Real transfers under Wine: the test host calls the DLL's entry points by
# ordinal (and tavzmd.exe, the command-line tool, its linked-in ones) on a
# COM port that Wine maps to a pty made by socat, with lrzsz
# on the other end. ZMODEM and XMODEM-1K, both ways, files of 0, 1, 1024,
# 1025 bytes and 1 MB random; every file compared byte for byte (an XMODEM
# file up to the 0x1A fill of its last block). Then the person's part, done
# by the test host: the file-exists dialog answered with overwrite and with
# skip, and Cancel pressed in the progress window; and a hang-up.
# Usage: transfers_test.sh WINDOWS_BUILD_DIR
set -euo pipefail
WINE_BUILD_DIR=$(realpath "$1")
source "$(dirname "$0")/wine_env.sh"
work=$(mktemp -d /tmp/tavzmd-wine-XXXXXX)
trap 'wine_stop; rm -rf "$work"' EXIT
wine_start

# COM40: past the ports Wine maps to the machine's own serial devices.
port=COM40
link="$WINEPREFIX/dosdevices/com40"
sizes=(0 1 1024 1025 1048576)
passed=0
failed=0

# same FILE RECEIVED [FILL]: identical, or with FILL only 0x1A bytes after it.
same() {
  local want=$1 got=$2 fill=${3:-0}
  [ -f "$got" ] || { echo "nothing received"; return 1; }
  local n m
  n=$(stat -c %s "$want")
  m=$(stat -c %s "$got")
  if [ "$fill" = 0 ] || [ "$m" = "$n" ]; then
    cmp -s "$want" "$got" || { echo "content differs ($m bytes for $n)"; return 1; }
    return 0
  fi
  ((m > n && m - n <= fill)) || { echo "$m bytes for $n"; return 1; }
  cmp -s -n "$n" "$want" "$got" || { echo "content differs"; return 1; }
  [ -z "$(tail -c +$((n + 1)) "$got" | tr -d '\032')" ] || { echo "fill other than 0x1A"; return 1; }
}

# shorter FILE RECEIVED: what was received is less than the whole file.
shorter() {
  local n m=0
  n=$(stat -c %s "$1")
  [ -f "$2" ] && m=$(stat -c %s "$2")
  ((m < n)) || { echo "all $m bytes arrived: the cancel did not take"; return 1; }
}

# run_case LABEL PEER_COMMAND HOST_MODE HOST_PATH WANT GOT FILL|CHECK [CHOICE]
# CHECK is a function given WANT and GOT that prints what is wrong. The
# host is the test host, or tavzmd.exe when HOST_MODE starts with "exe ".
run_case() {
  local label=$1 peer=$2 mode=$3 path=$4 want=$5 got=$6 fill=$7 choice=${8:-}
  local host=(test_host.exe "$mode" "$port" "$path" $choice)
  # shellcheck disable=SC2206  # the mode's words are the tool's arguments
  [[ "$mode" == exe\ * ]] && host=(tavzmd.exe ${mode#exe } -l "$port" "$path")
  rm -f "$link"
  (cd "$work" && exec timeout 90 socat -t 2 PTY,link="$link",raw,echo=0 \
    SYSTEM:"$peer",stderr 2>>"$work/peer.log") &
  local socat_pid=$!
  for _ in $(seq 50); do [ -L "$link" ] && break; sleep 0.1; done
  local host_rc=0
  wine_run 90 "${host[@]}" >>"$work/host.log" 2>&1 || host_rc=$?
  wait "$socat_pid" || true
  local problem=""
  if [ "$host_rc" != 0 ]; then
    problem="the test host ended with $host_rc: $(tail -1 "$work/host.log")"
  elif [[ "$fill" =~ ^[0-9]+$ ]]; then
    problem=$(same "$want" "$got" "$fill") || true
  else
    problem=$("$fill" "$want" "$got") || true
  fi
  if [ -z "$problem" ]; then
    echo "ok   $label"
    passed=$((passed + 1))
  else
    echo "FAIL $label: $problem"
    tail -5 "$work/peer.log" | sed 's/^/  peer: /'
    failed=$((failed + 1))
  fi
}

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

# The same through tavzmd.exe, the command-line tool, for the 1 MB file.
f="$work/s1048576.bin"
rm -rf "$work/zr" && mkdir "$work/zr"
run_case "tavzmd.exe zmodem receive" "sz -q s1048576.bin" "exe receive -p zmodem" \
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
wine_run 90 tavzmd.exe receive -l "$port" "$(windows_path "$work/zr")" >>"$work/host.log" 2>&1 ||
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
