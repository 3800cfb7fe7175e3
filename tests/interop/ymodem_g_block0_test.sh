#!/usr/bin/env bash
# YMODEM-g acknowledges block 0, so a damaged one is asked for again, not
# the end of the batch: a scripted sender that damages the first or the
# batch-ending block 0 and waits for the answer.
set -uo pipefail
work=$(mktemp -d /tmp/tavzmd-ygb0-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
offers="/usr/bin/python3 $TAVZMD_INTEROP/ymodem_offers.py"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
head -c 5000 /dev/urandom >a

# sb under "G" takes any answer to its first block 0 as the go for the
# data, so a damaged one cannot be had again from it: the receive fails
# (exit 1) and never reports the batch complete.
rm -rf in && mkdir in
(cd in && "$TAVZMD_TOOLS/line_relay" --timeout 30 --b2a-flip-at 10 \
  "$TAVZMD receive -p ymodem-g --progress none 2>../sb.log; echo \$? >../sb.rc" \
  "sb -q -k ../a 2>/dev/null") >/dev/null 2>&1
[ "$(cat sb.rc)" = 1 ] || fail "sb, damaged block 0: exit $(cat sb.rc): $(cat sb.log)"
grep -q '^tavzmd: failed' sb.log || fail "sb, damaged block 0: $(cat sb.log)"

for damage in --damage-first --damage-end; do
  rm -rf in && mkdir in
  (cd in && "$TAVZMD_TOOLS/pair_run" --timeout 30 \
    "$TAVZMD receive -p ymodem-g --progress none 2>../s.log" "$offers $damage b:3000:3000") \
    >/dev/null 2>&1 || fail "scripted $damage: $(cat s.log)"
  [ "$(stat -c %s in/b 2>/dev/null)" = 3000 ] || fail "scripted $damage: the file did not arrive"
done

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
