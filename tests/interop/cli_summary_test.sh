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
grep -q '^tavzmd: completed: 1 file, 200000 bytes (195.3 KiB) in .*, file 300000 bytes' resume.log ||
  fail "resume: summary: $(grep '^tavzmd:' resume.log)"
[ "$(grep -c 'bytes (.*) in' resume.log)" -eq 1 ] || fail "resume: more than one summary: $(cat resume.log)"

# Our sender's side of a resume: what it moved, and the file's size.
head -c 100000 original > in/original
"$TAVZMD_TOOLS/pair_run" --timeout 30 "$TAVZMD send --progress none original 2>send.log" \
  "$TAVZMD receive --progress none --on-exists resume -d in 2>/dev/null" >/dev/null 2>&1 ||
  fail "sender's resume: transfer: $(cat send.log)"
cmp -s original in/original || fail "sender's resume: the file differs"
grep -q '^tavzmd: completed: 1 file, 200000 bytes (195.3 KiB) in .*, file 300000 bytes' send.log ||
  fail "sender's resume: summary: $(cat send.log)"

# The receiver skips the only file: the send says so and exits 0, as common
# senders do.
"$TAVZMD_TOOLS/pair_run" --timeout 30 "$TAVZMD send --progress none original 2>skip.log" \
  "$TAVZMD receive --progress none --on-exists skip -d in 2>/dev/null" >/dev/null 2>&1 ||
  fail "skipped send: exit: $(cat skip.log)"
grep -q '^tavzmd: skipped by the receiver: 0 files' skip.log || fail "skipped send: $(cat skip.log)"

# A resume onto a file that is as long or longer takes nothing and says why.
head -c 300000 original > in/original
cp in/original equal.copy
(cd in && "$TAVZMD_TOOLS/pair_run" --timeout 30 \
  "$TAVZMD receive --progress none --on-exists resume 2>../equal.log" \
  "sz -q ../original 2>/dev/null" >/dev/null 2>&1)
cmp -s equal.copy in/original || fail "resume onto an equal file: it changed"
grep -q '^tavzmd: completed: 0 files, .*1 skipped (original: already complete here)$' equal.log ||
  fail "resume onto an equal file: $(cat equal.log)"
head -c 1000 /dev/urandom >> in/original
cp in/original longer.copy
(cd in && "$TAVZMD_TOOLS/pair_run" --timeout 30 \
  "$TAVZMD receive --progress none --on-exists resume 2>../longer.log" \
  "sz -q ../original 2>/dev/null" >/dev/null 2>&1)
cmp -s longer.copy in/original || fail "resume onto a longer file: it changed"
grep -q 'refused (original: the file here is longer than the one offered; not resumed)$' \
  longer.log || fail "resume onto a longer file: $(cat longer.log)"

# A file larger than the free space is a file error that names the file and
# why, where this machine lets us mount a small file system (a write that
# fails later is the library tests' case, with injected faults).
small=$work/small
mkdir "$small"
if mount -t tmpfs -o size=128k tmpfs "$small" 2>/dev/null; then
  (cd "$small" && "$TAVZMD_TOOLS/pair_run" --timeout 60 \
    "$TAVZMD receive --progress none 2>$work/full.log" \
    "sz -q $work/original 2>/dev/null" >/dev/null 2>&1)
  grep -q '^tavzmd: file error: original: does not fit the free space: 0 files' full.log ||
    fail "full disk: $(cat full.log)"
  umount "$small"
fi

# The end of standard input is the line closing, not a carrier.
"$TAVZMD" receive -p xmodem-crc --idle-timeout 0 closed.bin </dev/null 2>closed.log >/dev/null
status=$?
[ "$status" -eq 1 ] || fail "stdin closed: exit $status"
grep -q '^tavzmd: the line closed: 0 files' closed.log || fail "stdin closed: $(cat closed.log)"

# A batch with one file already here and one received fresh: the reason
# is not given to the fresh one.
rm -rf in && mkdir in && head -c 3000 original >a1 && tail -c 3000 original >b1 && cp a1 in/a1
(cd in && "$TAVZMD_TOOLS/pair_run" --timeout 30 \
  "$TAVZMD receive --progress none --on-exists resume 2>../batch.log" "sz -q ../a1 ../b1" \
  >/dev/null 2>&1)
grep -q '^tavzmd: completed: 1 file, .*, 1 skipped (already complete here)$' batch.log ||
  fail "resume batch: $(cat batch.log)"

# An overwrite cut short says what this run received, never the old
# file's size as if it were the new one's.
rm -rf in && mkdir in && head -c 100000 /dev/zero >in/original
(cd in && "$TAVZMD_TOOLS/line_relay" --timeout 30 --a2b-cut-after 150000 "sz -q ../original" \
  "$TAVZMD receive --progress none --on-exists overwrite 2>../cut.log" >/dev/null 2>&1)
grep -q '^tavzmd: the line closed: 0 files, [0-9]* bytes' cut.log || fail "cut overwrite: $(cat cut.log)"
grep -q 'file 100000 bytes' cut.log && fail "cut overwrite: the old file's size: $(cat cut.log)"

# A closed stdin is no line: an error at once, not a wait for a peer.
t0=$SECONDS
"$TAVZMD" receive -p xmodem-crc closed.bin <&- 2>closedfd.log >/dev/null
status=$?
[ "$status" -eq 2 ] || fail "stdin closed (<&-): exit $status: $(cat closedfd.log)"
[ $((SECONDS - t0)) -lt 5 ] || fail "stdin closed (<&-): took $((SECONDS - t0)) s"
grep -q 'stdin or stdout is closed' closedfd.log || fail "stdin closed (<&-): $(cat closedfd.log)"

# A receiver that keeps answering, every answer damaged: the time-out says
# so, not that the peer was silent (it spoke a moment before the end).
head -c 1000 original >tiny
cat >garbled.py <<'PY'
import os, time
os.write(1, b"**\x18B0100000023be50\r\x8a\x11")  # ZRINIT
for _ in range(40):
    time.sleep(2)
    os.write(1, b"**\x18B0900000000ffff\r\x8a\x11")  # ZRPOS, its CRC wrong
PY
"$TAVZMD_TOOLS/pair_run" --timeout 90 "$TAVZMD send --progress none tiny 2>garbled.log" \
  "python3 garbled.py" >/dev/null 2>&1
grep -q "^tavzmd: timed out: the peer's answers arrived damaged or out of turn: 0 files" \
  garbled.log || fail "damaged answers: $(cat garbled.log)"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
