#!/usr/bin/env bash
# Rates the termios table has no constant for: two tavzmd processes on the
# two ends of a socat pty pair, both opened with --baud 250000 (and 31250),
# move a file; it must arrive byte for byte and both must exit 0.
set -uo pipefail
tavzmd=${TAVZMD:?}
work=$(mktemp -d /tmp/tavzmd-baud-XXXXXX)
socat_pid=
cleanup() {
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null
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

head -c 100000 /dev/urandom >"$work/data.bin"
failures=0
for baud in 250000 31250; do
  rm -rf "$work/in" && mkdir "$work/in"
  timeout 60 "$tavzmd" receive -q -l "$work/a" --baud "$baud" -d "$work/in" 2>"$work/receive.log" &
  rpid=$!
  timeout 60 "$tavzmd" send -q -l "$work/b" --baud "$baud" "$work/data.bin" 2>"$work/send.log"
  src=$?
  wait "$rpid"
  rrc=$?
  if [ "$src" -ne 0 ] || [ "$rrc" -ne 0 ] || ! cmp -s "$work/data.bin" "$work/in/data.bin"; then
    echo "FAIL --baud $baud: send exit $src, receive exit $rrc"
    cat "$work/send.log" "$work/receive.log"
    failures=$((failures + 1))
  else
    echo "ok   --baud $baud"
  fi
done

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
