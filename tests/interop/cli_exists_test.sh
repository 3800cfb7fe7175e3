#!/usr/bin/env bash
# Existing files: an XMODEM receive replaces one only with --on-exists
# overwrite; a ZMODEM receive with --on-exists ask and no terminal to ask on
# skips the file, says so, leaves it alone and exits 1.
set -uo pipefail
work=$(mktemp -d /tmp/tavzmd-exists-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 3000 /dev/urandom > original
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

printf 'old' > replaced
"$TAVZMD_TOOLS/pair_run" --timeout 30 \
  "$TAVZMD receive -p xmodem-1k -q --on-exists overwrite replaced" "sx -q -k original 2>/dev/null" ||
  fail "overwrite: transfer"
cmp -s -n 3000 original replaced || fail "overwrite: file not replaced"

mkdir in
printf 'old' > in/original
# setsid: no controlling terminal, so there is nobody to ask. Nobody chose
# to skip the file, so the run did not bring it: exit 1.
(cd in && setsid "$TAVZMD_TOOLS/pair_run" --timeout 30 \
  "$TAVZMD receive --progress none 2>../ask.log; echo \$? >../ask.rc" \
  "sz -q ../original 2>/dev/null" </dev/null)
[ "$(cat ask.rc)" = 1 ] || fail "ask without a terminal: exit $(cat ask.rc): $(cat ask.log)"
[ "$(cat in/original)" = old ] || fail "ask without a terminal: the existing file changed"
grep -q '^tavzmd: original exists; skipped (no terminal to ask on)$' ask.log || fail "no message"
grep -q ', 1 skipped$' ask.log || fail "the summary does not count the skipped file"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
