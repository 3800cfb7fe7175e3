#!/usr/bin/env bash
# A line cut in the middle of a file: the receiver ends within seconds, with
# exit 1 and the reason, and names the partial file it kept; nothing stands
# under the file's name but the old file that was there, untouched. The same
# receive again with --on-exists resume completes the file, identical: in
# ZMODEM from the partial file (only the rest moves), in YMODEM, which cannot
# check what is here, whole. Against lrzsz and against our own sender; and
# an XMODEM cut, which keeps the old file too.
set -uo pipefail
work=$(mktemp -d /tmp/tavzmd-cut-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
relay=$TAVZMD_TOOLS/line_relay
head -c 300000 /dev/urandom > original
printf 'an older file of the same name\n' > old

for pair in "zmodem:sz -q" "zmodem:$TAVZMD send --progress none" \
  "ymodem:sb -q" "ymodem:$TAVZMD send -p ymodem --progress none"; do
  protocol=${pair%%:*}
  sender=${pair#*:}
  name=${sender%% *}
  name=$protocol/${name##*/}
  before=$failures
  rm -rf in && mkdir in
  cp old in/original
  start=$(date +%s)
  "$relay" --a2b-cut-after 150000 --timeout 30 "$sender original 2>send.log" \
    "cd in && $TAVZMD receive -p $protocol --progress none --on-exists overwrite 2>../cut.log" \
    >/dev/null 2>&1
  status=$?
  took=$(($(date +%s) - start))
  # The receiver fails (the relay's status 2 for its second command), neither
  # side by its time limit.
  [ $((status & 2)) -eq 2 ] || fail "$name: relay status $status after the cut"
  [ "$took" -le 10 ] || fail "$name: the cut took $took s to end"
  grep -q '^tavzmd: the line closed: 0 files.*; kept unfinished as .*in/original\.part$' cut.log ||
    fail "$name: cut: $(cat cut.log)"
  cmp -s old in/original || fail "$name: the old file changed"
  kept=$(2>/dev/null stat -c %s in/original.part || echo 0)
  [ "$kept" -gt 0 ] && [ "$kept" -lt 300000 ] || fail "$name: $kept bytes kept after the cut"
  cmp -s -n "$kept" original in/original.part || fail "$name: what was kept differs"
  "$relay" --timeout 30 "$sender $work/original 2>send.log" \
    "cd in && $TAVZMD receive -p $protocol --progress none --on-exists resume 2>../resume.log" \
    >/dev/null 2>&1 || fail "$name: resume: $(cat resume.log)"
  cmp -s original in/original || fail "$name: the resumed file differs"
  case $protocol in
    zmodem)
      grep -q "^tavzmd: completed: 1 file, $((300000 - kept)) bytes" resume.log ||
        fail "$name: not resumed from the partial file: $(cat resume.log)"
      [ ! -e in/original.part ] || fail "$name: the partial file is still there"
      ;;
    ymodem)
      grep -q '^tavzmd: completed: 1 file, 300000 bytes' resume.log ||
        fail "$name: $(cat resume.log)"
      ;;
  esac
  [ "$failures" -eq "$before" ] && echo "ok   $name: cut after $kept bytes, old file untouched, resumed"
done

# XMODEM names the file on the command line; a cut leaves the old file as
# it was and what arrived in FILE.part.
rm -rf in && mkdir in
cp old in/original
"$relay" --a2b-cut-after 150000 --timeout 30 "sx -q original 2>/dev/null" \
  "cd in && $TAVZMD receive -p xmodem-crc --progress none --on-exists overwrite original 2>../cut.log" \
  >/dev/null 2>&1
kept=$(2>/dev/null stat -c %s in/original.part || echo 0)
if cmp -s old in/original && [ "$kept" -gt 0 ] && cmp -s -n "$kept" original in/original.part &&
  grep -q '; kept unfinished as original\.part$' cut.log; then
  echo "ok   xmodem/sx: cut after $kept bytes, old file untouched"
else
  fail "xmodem/sx: after the cut: $kept bytes kept, $(cat cut.log)"
fi

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
