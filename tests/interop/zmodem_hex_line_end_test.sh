#!/usr/bin/env bash
# Hex headers that a subpacket follows, at 9600 baud through the line
# relay, where the reads end between a header's digits and its line end:
# sz -e (its ZSINIT is such a header) to tavzmd receive, with and without
# --crc16, and a scripted sender whose offers (ZFILE) are hex headers.
# Small files (9600 baud is about 1 KB/s); every file is compared.
set -uo pipefail

: "${TAVZMD:?the tavzmd binary}"
: "${TAVZMD_TOOLS:?the test tools folder}"
: "${TAVZMD_INTEROP:?the interop folder}"
relay=("$TAVZMD_TOOLS/line_relay" --rate 9600 --timeout 60)
script=(/usr/bin/python3 "$TAVZMD_INTEROP/zmodem_script_sender.py")

work=$(mktemp -d /tmp/tavzmd-zhex-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
head -c 1200 /dev/urandom >"$work/files/a.bin"
head -c 700 /dev/urandom >"$work/files/b.bin"

passed=0
failed=0
run() {
  local name=$1 sender=$2 receiver=$3
  shift 3
  rm -rf "$work/out"
  mkdir -p "$work/out"
  if ! "${relay[@]}" "cd $work/files && $sender" "cd $work/out && $receiver" 2>"$work/relay.log"; then
    failed=$((failed + 1))
    echo "FAILED: $name: $(tail -5 "$work/relay.log")"
    return
  fi
  for file in "$@"; do
    if ! cmp -s "$work/files/$file" "$work/out/$file"; then
      failed=$((failed + 1))
      echo "FAILED: $name: $file differs"
      return
    fi
  done
  passed=$((passed + 1))
}

recv="$TAVZMD receive -q -l - --escape-all"
for round in 1 2; do
  run "sz -e -> tavzmd ($round)" "sz -q -e a.bin" "$recv" a.bin
  run "sz -e -> tavzmd --crc16 ($round)" "sz -q -e a.bin" "$recv --crc16" a.bin
done
run "hex ZFILE -> tavzmd" "${script[*]} --hex-zfile a.bin b.bin" "$TAVZMD receive -q -l -" a.bin b.bin
run "hex ZFILE -> tavzmd --crc16" "${script[*]} --hex-zfile a.bin b.bin" \
  "$TAVZMD receive -q -l - --crc16" a.bin b.bin
run "binary ZFILE -> tavzmd" "${script[*]} a.bin b.bin" "$TAVZMD receive -q -l -" a.bin b.bin

echo "zmodem hex line end: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
