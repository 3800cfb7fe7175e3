#!/usr/bin/env bash
# A listening line: the first SIGINT or SIGTERM cancels the wait for the
# connection, and --idle-timeout bounds it; both end with exit 1 and say so.
set -uo pipefail
work=$(mktemp -d /tmp/tavzmd-listen-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
echo data >file
port() { echo $((20000 + RANDOM % 40000)); }

# signal NAME SIGNAL COMMAND...: the command waits for a connection; one
# signal must end it within two seconds.
signal() {
  local name=$1 sig=$2
  shift 2
  "$@" 2>"$name.log" &
  local pid=$!
  sleep 0.5
  kill "-$sig" "$pid"
  local t0=$SECONDS
  for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$name: still waiting after one $sig"
    kill -KILL "$pid"
  fi
  wait "$pid"
  local status=$?
  [ "$status" -eq 1 ] || fail "$name: exit $status: $(cat "$name.log")"
  grep -q 'cancelled while waiting for a connection' "$name.log" || fail "$name: $(cat "$name.log")"
}
signal receive-int INT "$TAVZMD" receive --idle-timeout 0 -l "listen:127.0.0.1:$(port)"
signal send-term TERM "$TAVZMD" send --idle-timeout 0 -l "listen:127.0.0.1:$(port)" file

t0=$SECONDS
"$TAVZMD" receive --idle-timeout 1 -l "listen:127.0.0.1:$(port)" 2>idle.log
status=$?
[ "$status" -eq 1 ] || fail "idle time-out: exit $status: $(cat idle.log)"
[ $((SECONDS - t0)) -le 4 ] || fail "idle time-out: waited $((SECONDS - t0)) s"
grep -q 'timed out: no connection in 1 s' idle.log || fail "idle time-out: $(cat idle.log)"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
