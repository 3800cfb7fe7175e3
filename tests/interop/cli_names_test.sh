#!/usr/bin/env bash
# No file name reaches the terminal raw: a name with an escape sequence, a
# bell, a newline or bytes that are not UTF-8 is shown escaped in the
# sender's and the receiver's progress and summary (tavzmd on both sides,
# and lrzsz's sz as the sender to tavzmd), while the file itself keeps its
# name and its bytes.
set -uo pipefail
work=$(mktemp -d /tmp/tavzmd-names-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
mkdir src in lr
# One name that drives a terminal (the receiver refuses it as unsafe, and
# says so), one that is only not UTF-8 (it is received under its name).
bad=$'a\e[2J\e]0;X\ax\xff'
odd=$'b\xffc'
head -c 3000 /dev/urandom > "src/$bad"
head -c 3000 /dev/urandom > "src/$odd"

# What no shown text may hold, besides the bar's own "ESC [K": ESC, BEL, a
# byte that is not UTF-8.
raw() { sed 's/\x1b\[K//g' "$1" | LC_ALL=C grep -q $'[\e\a\xff]'; }

for name in "$bad" "$odd"; do
  for mode in plain bar; do
    log=$(printf %s "$name" | od -An -tx1 | tr -d ' \n')-$mode
    "$TAVZMD_TOOLS/pair_run" --timeout 30 \
      "$TAVZMD send --progress $mode 'src/$name' 2>send-$log.log" \
      "$TAVZMD receive --progress $mode --on-exists overwrite -d in 2>recv-$log.log" \
      >/dev/null 2>&1
    for side in send recv; do
      raw "$side-$log.log" && fail "$mode: the $side side showed the name raw: $(cat -v "$side-$log.log")"
      grep -q '^tavzmd: \|tavzmd: ' "$side-$log.log" || fail "$mode: $side: no summary: $(cat -v "$side-$log.log")"
    done
  done
done
LC_ALL=C grep -q 'a^\[\[2J^\[\]0;X^Gx\\xff' send-*-plain.log || fail "the escaped form: $(cat -v send-*-plain.log)"
grep -q 'not a safe file name' recv-612a*-plain.log 2>/dev/null || grep -q 'not a safe file name' recv-61*-plain.log ||
  fail "the unsafe name was not refused: $(cat -v recv-61*-plain.log)"
cmp -s "src/$odd" "in/$odd" || fail "the file with the name that is not UTF-8 differs"
grep -q 'b\\xffc' recv-62*-plain.log || fail "the receiver's escaped form: $(cat -v recv-62*-plain.log)"

# lrzsz's sz as the sender: our receiver's lines and summary are escaped too.
(cd lr && "$TAVZMD_TOOLS/pair_run" --timeout 30 \
  "$TAVZMD receive --progress plain --on-exists overwrite 2>../lr.log" \
  "sz -q '../src/$odd' 2>/dev/null" >/dev/null 2>&1) || fail "sz: transfer: $(cat -v lr.log)"
raw lr.log && fail "sz: the receiver showed the name raw: $(cat -v lr.log)"
grep -q 'completed: 1 file' lr.log || fail "sz: no summary: $(cat -v lr.log)"
cmp -s "src/$odd" "lr/$odd" || fail "sz: the file differs"

[ "$failures" -eq 0 ] && echo "all names shown escaped"
[ "$failures" -eq 0 ]
