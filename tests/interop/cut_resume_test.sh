#!/usr/bin/env bash
# A line cut in the middle of a ZMODEM file: the receiver ends within
# seconds, with exit 1 and the reason, keeping what arrived; the same
# receive again with --on-exists resume completes the file, identical.
# Against sz and against our own sender.
set -uo pipefail
work=$(mktemp -d /tmp/tavzmd-cut-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
relay=$TAVZMD_TOOLS/line_relay
head -c 300000 /dev/urandom > original

for sender in "sz -q" "$TAVZMD send --progress none"; do
  name=${sender%% *}
  name=${name##*/}
  rm -rf in && mkdir in
  start=$(date +%s)
  "$relay" --a2b-cut-after 150000 --timeout 30 "$sender original 2>send.log" \
    "cd in && $TAVZMD receive --progress none 2>../cut.log" >/dev/null 2>&1
  status=$?
  took=$(($(date +%s) - start))
  # Both ends fail (the relay's status 1 + 2), neither by its time limit.
  [ "$status" -eq 3 ] || fail "$name: relay status $status after the cut"
  [ "$took" -le 10 ] || fail "$name: the cut took $took s to end"
  grep -q '^tavzmd: the line closed: 0 files' cut.log || fail "$name: cut: $(cat cut.log)"
  case $name in
    tavzmd) grep -q '^tavzmd: the line closed: 0 files' send.log || fail "sender: $(cat send.log)" ;;
  esac
  kept=$(stat -c %s in/original 2>/dev/null || echo 0)
  [ "$kept" -gt 0 ] && [ "$kept" -lt 300000 ] || fail "$name: $kept bytes kept after the cut"
  cmp -s -n "$kept" original in/original || fail "$name: what was kept differs"
  "$relay" --timeout 30 "$sender $work/original" \
    "cd in && $TAVZMD receive --progress none --on-exists resume 2>../resume.log" >/dev/null 2>&1 ||
    fail "$name: resume: $(cat resume.log)"
  cmp -s original in/original || fail "$name: the resumed file differs"
  echo "ok   $name: cut after $kept bytes, resumed"
done

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
