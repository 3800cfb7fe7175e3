#!/usr/bin/env bash
# Bytes of an earlier session on a pty (a cancelled transfer's CAN bytes,
# still waiting when the receive starts) do not cancel the receive: it
# waits for the real peer, started after them, and takes its file.
set -uo pipefail
work=$(mktemp -d /tmp/tavzmd-stale-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
head -c 20000 /dev/urandom >f
# Our own cancels: eight CAN (XMODEM, YMODEM), then ten backspaces (ZMODEM).
cans='\030\030\030\030\030\030\030\030'
backspaces='\010\010\010\010\010\010\010\010\010\010'

# case NAME STALE-BYTES OUR-ARGUMENTS RECEIVED-FILE PEER
case_() {
  local name=$1 stale=$2 ours=$3 got=$4 peer=$5
  rm -rf in && mkdir in
  (cd in && "$TAVZMD_TOOLS/pair_run" --pty --timeout 30 \
    "sleep 1; $TAVZMD receive --progress none $ours 2>../$name.log" \
    "printf '$stale'; sleep 2; $peer" >/dev/null 2>&1) || fail "$name: $(cat "$name.log")"
  cmp -s -n 20000 f "in/$got" || fail "$name: the file did not arrive"
}
case_ xmodem "$cans" "-p xmodem-crc got" got "sx -q ../f"
case_ ymodem "$cans" "-p ymodem" f "sb -q ../f"
case_ zmodem "$cans$backspaces" "" f "sz -q ../f"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
