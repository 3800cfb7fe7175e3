#!/usr/bin/env bash
# --trace writes what went out and what came in: here the start byte and
# the ACKs we sent, and the first block lrzsz's sx sent us.
set -uo pipefail
work=$(mktemp -d /tmp/tavzmd-trace-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 1000 /dev/urandom > original
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

"$TAVZMD_TOOLS/pair_run" --timeout 30 \
  "$TAVZMD receive -p xmodem-crc -q --trace trace.txt received" "sx -q original 2>/dev/null" ||
  fail "transfer"
cmp -s -n 1000 original received || fail "received file differs"
[ -s trace.txt ] || fail "no trace written"
# Lines are "<seconds> <direction> <hex bytes> <text>": '>' out, '<' in.
grep -Eq '^ *[0-9]+\.[0-9]+ > 43 ' trace.txt || fail "our 'C' is not in the trace"
grep -Eq '^ *[0-9]+\.[0-9]+ > 06 ' trace.txt || fail "our ACK is not in the trace"
grep -Eq '^ *[0-9]+\.[0-9]+ < 01 01 fe ' trace.txt || fail "block 1 is not in the trace"
grep -Eq '^ *[0-9]+\.[0-9]+ < 04 ' trace.txt || fail "the EOT is not in the trace"
[ "$failures" -eq 0 ] && echo "all passed" || head -20 trace.txt
exit $((failures > 0))
