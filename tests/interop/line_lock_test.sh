#!/usr/bin/env bash
# One owner per line: a second tavzmd (a receive, a term) on a pty a first
# receive holds is refused at once with exit 2 and the holder's PID, and the
# first transfer completes unharmed; the lock file goes with its owner, and
# a stale one (its process gone, or alive without the device open) is
# taken over.
set -euo pipefail
tavzmd=${TAVZMD:?}
work=$(mktemp -d /tmp/tavzmd-lock-XXXXXX)
socat_pid=
lockfile=
cleanup() {
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null
  # A stale lock file this test wrote goes with it.
  [ -n "$lockfile" ] && grep -qs "^ *$$\$" "$lockfile" && rm -f "$lockfile"
  rm -rf "$work"
}
trap cleanup EXIT

socat pty,raw,echo=0,link="$work/a" pty,raw,echo=0,link="$work/b" 2>"$work/socat.log" &
socat_pid=$!
for _ in $(seq 100); do
  [ -e "$work/a" ] && [ -e "$work/b" ] && break
  sleep 0.05
done
[ -e "$work/a" ] && [ -e "$work/b" ] || { echo "socat made no ptys"; cat "$work/socat.log"; exit 1; }

lockdir=/run/lock
[ -w "$lockdir" ] || lockdir=/var/lock
device=$(realpath "$work/a")
lockfile=$lockdir/LCK..$(echo "${device#/dev/}" | tr / _)
head -c 300000 /dev/urandom >"$work/data.bin"
mkdir "$work/in"
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

"$tavzmd" receive -q -l "$work/a" --idle-timeout 30 --dir "$work/in" &
first=$!
holds() {  # PID: the lock file names PID
  [ "$(tr -d ' \n' <"$lockfile" 2>/dev/null)" = "$1" ]
}
for _ in $(seq 100); do
  holds "$first" && break
  sleep 0.05
done
if holds "$first"; then
  echo "ok   the lock file names the holder"
else
  fail "lock file $lockfile: '$(cat "$lockfile" 2>/dev/null)', holder $first"
fi

for command in receive term; do
  start=$(date +%s%N)
  code=0
  if [ "$command" = receive ]; then
    timeout 10 "$tavzmd" receive -q -l "$work/a" --dir "$work/in" </dev/null >/dev/null 2>"$work/second.log" || code=$?
  else
    timeout 10 "$tavzmd" term -l "$work/a" </dev/null >/dev/null 2>"$work/second.log" || code=$?
  fi
  elapsed=$((($(date +%s%N) - start) / 1000000))
  if [ "$code" -eq 2 ] && [ "$elapsed" -lt 1000 ] &&
     grep -q "$work/a is in use (by PID $first)" "$work/second.log"; then
    echo "ok   a second $command is refused at once"
  else
    fail "second $command: exit $code after ${elapsed} ms: $(cat "$work/second.log")"
  fi
done

code=0
timeout 30 "$tavzmd" send -q -l "$work/b" "$work/data.bin" || code=$?
rcode=0
wait "$first" || rcode=$?
if [ "$code" -eq 0 ] && [ "$rcode" -eq 0 ] && cmp -s "$work/data.bin" "$work/in/data.bin"; then
  echo "ok   the first transfer is unharmed"
else
  fail "first transfer: send exit $code, receive exit $rcode"
fi
[ -e "$lockfile" ] && fail "the lock file outlived its owner"

# A stale lock file is taken over: its process is gone, or it lives (this
# shell) without the device open.
sh -c 'exit 0' &
dead=$!
wait "$dead"
for stale in "$dead" "$$"; do
  printf '%10d\n' "$stale" >"$lockfile"
  rm -f "$work/in/data.bin"
  "$tavzmd" receive -q -l "$work/a" --idle-timeout 30 --dir "$work/in" &
  first=$!
  code=0
  timeout 30 "$tavzmd" send -q -l "$work/b" "$work/data.bin" || code=$?
  rcode=0
  wait "$first" || rcode=$?
  if [ "$code" -eq 0 ] && [ "$rcode" -eq 0 ] && cmp -s "$work/data.bin" "$work/in/data.bin" &&
     [ ! -e "$lockfile" ]; then
    echo "ok   a stale lock file of PID $stale is taken over"
  else
    fail "stale lock of PID $stale: send exit $code, receive exit $rcode"
  fi
done

# A signal's way out gives the line up too.
"$tavzmd" receive -q -l "$work/a" --dir "$work/in" </dev/null &
first=$!
for _ in $(seq 100); do
  holds "$first" && break
  sleep 0.05
done
kill -TERM "$first"
sleep 0.2
kill -TERM "$first" 2>/dev/null || true
wait "$first" || true
if [ -e "$lockfile" ]; then fail "the lock file outlived a signal"; else echo "ok   a signal removes the lock file"; fi

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
