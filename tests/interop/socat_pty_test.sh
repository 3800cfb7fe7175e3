#!/usr/bin/env bash
# Two tavzmd processes on the two ends of a pty pair made by socat, each
# opening its end as a device (-l PATH), in ZMODEM and XMODEM-1K: the way a
# person joins two programs' serial ports. Every received file must equal
# the sent one (XMODEM: plus only 0x1A fill), both processes must exit 0.
set -euo pipefail
tavzmd=${TAVZMD:?}
work=$(mktemp -d /tmp/tavzmd-socat-XXXXXX)
socat_pid=
cleanup() {
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

socat pty,raw,echo=0,link="$work/a" pty,raw,echo=0,link="$work/b" 2>"$work/socat.log" &
socat_pid=$!
for _ in $(seq 100); do
  [ -e "$work/a" ] && [ -e "$work/b" ] && break
  sleep 0.05
done
[ -e "$work/a" ] && [ -e "$work/b" ] || { echo "socat made no ptys"; cat "$work/socat.log"; exit 1; }

head -c 300000 /dev/urandom >"$work/data.bin"
failures=0

check() {  # NAME RECEIVED [FILL]
  local name=$1 got=$2 fill=${3:-}
  local size
  size=$(stat -c %s "$work/data.bin")
  if ! cmp -s -n "$size" "$work/data.bin" "$got" ||
     [ "$(stat -c %s "$got")" -lt "$size" ] ||
     { [ -z "$fill" ] && [ "$(stat -c %s "$got")" -ne "$size" ]; } ||
     [ -n "$(tail -c +"$((size + 1))" "$got" | tr -d '\032')" ]; then
    echo "FAIL $name: received file differs"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

run() {  # NAME RECEIVE-ARGS -- SEND-ARGS
  local name=$1
  shift
  local recv=() send=()
  while [ "$1" != "--" ]; do recv+=("$1"); shift; done
  shift
  send=("$@")
  timeout 60 "$tavzmd" receive -q -l "$work/a" "${recv[@]}" &
  local rpid=$!
  timeout 60 "$tavzmd" send -q -l "$work/b" "${send[@]}"
  local src=$?
  wait "$rpid"
  local rrc=$?
  if [ "$src" -ne 0 ] || [ "$rrc" -ne 0 ]; then
    echo "FAIL $name: send exit $src, receive exit $rrc"
    failures=$((failures + 1))
    return 1
  fi
}

mkdir -p "$work/zin"
set +e
run zmodem -p zmodem -d "$work/zin" -- -p zmodem "$work/data.bin" &&
  check zmodem "$work/zin/data.bin"
run xmodem-1k -p xmodem-1k "$work/x.bin" -- -p xmodem-1k "$work/data.bin" &&
  check xmodem-1k "$work/x.bin" fill
set -e

echo "$((2 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
