#!/usr/bin/env bash
# Real transfers under Wine: the test host calls the DLL's entry points by
# ordinal on a COM port that Wine maps to a pty made by socat, with lrzsz
# on the other end. ZMODEM and XMODEM-1K, both ways, files of 0, 1, 1024,
# 1025 bytes and 1 MB random; every file compared byte for byte (an XMODEM
# file up to the 0x1A fill of its last block).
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

# run_case LABEL PEER_COMMAND HOST_MODE HOST_PATH WANT GOT FILL
run_case() {
  local label=$1 peer=$2 mode=$3 path=$4 want=$5 got=$6 fill=$7
  rm -f "$link"
  (cd "$work" && exec timeout 90 socat -t 2 PTY,link="$link",raw,echo=0 \
    SYSTEM:"$peer",stderr 2>>"$work/peer.log") &
  local socat_pid=$!
  for _ in $(seq 50); do [ -L "$link" ] && break; sleep 0.1; done
  local host_rc=0
  wine_run 90 test_host.exe "$mode" "$port" "$path" >>"$work/host.log" 2>&1 || host_rc=$?
  wait "$socat_pid" || true
  local problem=""
  if [ "$host_rc" != 0 ]; then
    problem="the test host ended with $host_rc: $(tail -1 "$work/host.log")"
  else
    problem=$(same "$want" "$got" "$fill") || true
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

echo "$passed passed, $failed failed"
[ "$failed" = 0 ] || echo "logs: $wine_log"
((failed == 0))
