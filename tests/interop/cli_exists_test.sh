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

# A named pipe under the offered name, or under its partial name, is
# nothing to replace, resume or write into; looking at it must not wait
# for a writer (the receive froze in the open). Each choice ends within
# seconds, with the pipe left as it was.
for row in "overwrite original refused" "resume original refused" "skip original skipped" \
  "overwrite original.part completed"; do
  read -r choice pipe outcome <<<"$row"
  rm -rf pipes && mkdir pipes && mkfifo "pipes/$pipe"
  (cd pipes && "$TAVZMD_TOOLS/pair_run" --timeout 20 \
    "$TAVZMD receive --progress none --on-exists $choice 2>../pipe.log" \
    "sz -q ../original 2>/dev/null" >/dev/null 2>&1)
  [ -p "pipes/$pipe" ] || fail "pipe $pipe, $choice: the pipe was replaced"
  case $outcome in
    refused) grep -q ', 1 refused' pipe.log ;;
    skipped) grep -q ', 1 skipped' pipe.log ;;
    completed) grep -q '^tavzmd: completed: 1 file' pipe.log && cmp -s original pipes/original ;;
  esac || fail "pipe $pipe, $choice: $(cat pipe.log)"
done

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
