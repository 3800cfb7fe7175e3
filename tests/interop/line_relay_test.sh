#!/usr/bin/env bash
# line_relay's own line model, on plain commands: what passes, what the
# faults do to it, the pace, the push-back, the cut and the exit status.
set -uo pipefail
relay="$TAVZMD_TOOLS/line_relay"
work=$(mktemp -d /tmp/tavzmd-relay-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 200000 /dev/urandom >in.bin
failures=0
check() {  # NAME CONDITION...
  local name=$1
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}
# through OUT [OPTIONS...]: in.bin from A to B, into OUT; the relay's log into OUT.log
through() {
  local out=$1
  shift
  "$relay" "$@" 'cat in.bin' "cat >$out" 2>"$out.log"
}
positions() { cmp -l "$1" "$2" 2>/dev/null | wc -l; }
seconds() { local t0=$EPOCHREALTIME; "$@" >/dev/null 2>&1; awk "BEGIN { print $EPOCHREALTIME - $t0 }"; }
between() { awk "BEGIN { exit !($1 >= $2 && $1 <= $3) }"; }

through clean.bin
check "a clean line passes every byte" cmp -s in.bin clean.bin
check "and reports both exits" grep -q '^line_relay: a=0 b=0$' clean.bin.log

through c1.bin --seed 7 --corrupt 1e-3
through c2.bin --seed 7 --corrupt 1e-3
through c3.bin --seed 8 --corrupt 1e-3
n=$(positions in.bin c1.bin)
check "corruption changes about one byte in a thousand" between "$n" 120 290
check "and says how many" grep -q "a2b: 200000 bytes read, 200000 passed, $n corrupted" c1.bin.log
check "the same seed damages the same bytes" cmp -s c1.bin c2.bin
check "another seed others" bash -c '! cmp -s c1.bin c3.bin'

through f.bin --pass-control 18,0d
/usr/bin/python3 -c '
import sys
keep = lambda b: (b & 0x60) != 0 or b in (0x18, 0x0D)
sys.stdout.buffer.write(bytes(b for b in open("in.bin", "rb").read() if keep(b)))
' >f.expected
check "a link that is not 8-bit clean drops the control bytes it was not told of" cmp -s f.bin f.expected
check "and says how many" grep -q "$(($(stat -c %s in.bin) - $(stat -c %s f.bin))) control bytes filtered" f.bin.log

through b.bin --seed 3 --burst 1e-4:8
check "a burst damages its bytes in a row" bash -c \
  "cmp -l in.bin b.bin | awk 'NR > 1 && \$1 != last + 1 { runs++ } { last = \$1 } END { exit !(runs >= 5 && NR >= 8 * runs) }'"

through d.bin --a2b-drop-at 0,5,199999 --a2b-flip-at 10
check "drop-at loses those bytes, flip-at changes one bit" /usr/bin/python3 -c '
import sys
a = bytearray(open("in.bin", "rb").read())
b = open("d.bin", "rb").read()
a[10] = b[8]  # the flipped byte, checked on the line below
flipped = bin(open("in.bin", "rb").read()[10] ^ b[8]).count("1") == 1
del a[199999], a[5], a[0]
sys.exit(0 if flipped and bytes(a) == b else 1)'

through x.bin --seed 2 --drop 1e-3
check "drops shorten the stream" between "$(stat -c %s x.bin)" 199700 199880

t=$(seconds "$relay" --rate 115200 'head -c 11520 in.bin' 'cat >/dev/null')
check "115200 baud moves 11520 bytes in a second" between "$t" 0.95 1.3
t=$(seconds "$relay" --latency 300 'echo ping; read x' 'read x; echo pong')
check "latency delays each way" between "$t" 0.6 0.8
t=$(seconds "$relay" --a2b-stall-after 1000:1 'head -c 5000 in.bin' 'cat >/dev/null')
check "a stall holds the bytes" between "$t" 1.0 1.3

"$relay" --a2b-cut-after 5000 'cat in.bin; sleep 0.5' 'cat >cut.bin' 2>cut.log
check "a cut passes the bytes before it" cmp -s cut.bin <(head -c 5000 in.bin)
check "and closes the line" grep -q '^line_relay: line cut by a2b' cut.log

"$relay" --timeout 1 --buffer 1000 'head -c 1000000 /dev/zero; echo sent >&2' 'sleep 3' 2>full.log
check "a full line stops the writer" bash -c '! grep -q sent full.log'
check "and the time limit kills both" grep -q '^line_relay: a=124 b=124$' full.log

"$relay" 'exit 3' 'true' 2>/dev/null
check "status: 1 for A's failure" [ $? -eq 1 ]
"$relay" 'true' 'exit 3' 2>/dev/null
check "status: 2 for B's" [ $? -eq 2 ]
"$relay" --timeout 0.5 'sleep 5' 'true' 2>/dev/null
check "status: 4 added for the time limit" [ $? -eq 5 ]
"$relay" --corrupt 2 a b 2>/dev/null
check "a bad option is refused" [ $? -eq 64 ]

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
