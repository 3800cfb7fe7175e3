#!/usr/bin/env bash
# The one summary line: a progress display that adds no totals of its own,
# the bytes this run moved (and the file's size after a resume), and the
# reason in words a user can act on.
set -uo pipefail
work=$(mktemp -d /tmp/tavzmd-summary-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

head -c 300000 /dev/urandom > original
mkdir in
head -c 100000 original > in/original
(cd in && "$TAVZMD_TOOLS/pair_run" --timeout 30 \
  "$TAVZMD receive --progress plain --on-exists resume 2>../resume.log" \
  "sz -q ../original 2>/dev/null" >/dev/null 2>&1) || fail "resume: transfer: $(cat resume.log)"
cmp -s original in/original || fail "resume: the file differs"
grep -q '^tavzmd: completed: 1 file, 200000 bytes in .*, file 300000 bytes' resume.log ||
  fail "resume: summary: $(grep '^tavzmd:' resume.log)"
[ "$(grep -c 'bytes in' resume.log)" -eq 1 ] || fail "resume: more than one summary: $(cat resume.log)"

# The end of standard input is the line closing, not a carrier.
"$TAVZMD" receive -p xmodem-crc --idle-timeout 0 closed.bin </dev/null 2>closed.log >/dev/null
status=$?
[ "$status" -eq 1 ] || fail "stdin closed: exit $status"
grep -q '^tavzmd: the line closed: 0 files' closed.log || fail "stdin closed: $(cat closed.log)"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
