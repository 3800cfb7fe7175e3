#!/usr/bin/env bash
# A file that changes while tavzmd sends it: cut short or grown while the
# relay's slow line (57600 baud, a 2 KiB line buffer that pushes back)
# holds the stream. The send fails with "changed while being sent" and the
# cancel sequence, so neither rz nor tavzmd receive takes the file for
# complete: both end with a failure, ours keeping the bytes that came in
# the partial file, with nothing under the final name.
set -uo pipefail

: "${TAVZMD:?the tavzmd binary}"
: "${TAVZMD_TOOLS:?the test tools folder}"
relay=("$TAVZMD_TOOLS/line_relay" --rate 57600 --buffer 2048 --timeout 60)

work=$(mktemp -d /tmp/tavzmd-zchanged-XXXXXX)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)) && echo "FAILED: $what"; fi
}

# run NAME CHANGE RECEIVER: sends a 40 KB file, changing it after 1.5 s.
run() {
  local name=$1 change=$2 receiver=$3
  rm -rf "$work/in" "$work/out"
  mkdir -p "$work/in" "$work/out"
  head -c 40000 /dev/urandom >"$work/in/f.bin"
  (sleep 1.5 && cd "$work/in" && eval "$change") &
  "${relay[@]}" "cd $work/in && $TAVZMD send -l - f.bin; echo send=\$? >&2" \
    "cd $work/out && $receiver; echo receive=\$? >&2" >"$work/log" 2>&1
  wait
  check "$name: the send exits 1" grep -q '^send=1$' "$work/log"
  check "$name: the send says why" grep -q 'f.bin: changed while being sent' "$work/log"
  check "$name: the receiver fails" grep -q '^receive=[1-9]' "$work/log"
  if [ "$failed" -ne 0 ]; then cat "$work/log"; fi
}

run "cut short -> rz" "truncate -s 10000 f.bin" "rz -q"
run "cut short -> tavzmd" "truncate -s 10000 f.bin" "$TAVZMD receive -q -l -"
check "cut short -> tavzmd: the bytes that came are kept" test -s "$work/out/f.bin.part"
check "cut short -> tavzmd: nothing under the final name" test ! -e "$work/out/f.bin"
run "grown -> tavzmd" "head -c 5000 /dev/urandom >>f.bin" "$TAVZMD receive -q -l -"
check "grown -> tavzmd: no more than the offered bytes" \
  test "$(stat -c %s "$work/out/f.bin.part")" -le 40000
check "grown -> tavzmd: nothing under the final name" test ! -e "$work/out/f.bin"

echo "zmodem changed file: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
