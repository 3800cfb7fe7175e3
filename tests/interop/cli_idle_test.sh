#!/usr/bin/env bash
# --idle-timeout: a transfer whose peer falls silent is cancelled as the
# user's cancel would, with a message, and tavzmd exits 1.
set -uo pipefail
work=$(mktemp -d /tmp/tavzmd-idle-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 5000 /dev/urandom > original
failures=0

# run NAME PEER ARGS...: tavzmd ARGS against the shell command PEER.
run() {
  local name=$1 peer=$2
  shift 2
  "$TAVZMD_TOOLS/pair_run" --timeout 30 "$TAVZMD $* 2>$name.log" "$peer" 2>pair.log
  if ! grep -q '^pair_run: A=1 ' pair.log; then
    echo "FAIL $name: $(cat pair.log)"; failures=$((failures + 1))
  elif ! grep -q '^tavzmd: nothing received or sent for 1 s; cancelling$' "$name.log"; then
    echo "FAIL $name: no message"; cat "$name.log"; failures=$((failures + 1))
  elif ! grep -q '^tavzmd: timed out: nothing received or sent for 1 s: ' "$name.log"; then
    echo "FAIL $name: summary"; cat "$name.log"; failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# A receiver that says "C", takes the first block and then says nothing.
run send-silent-receiver "printf C; sleep 4" send -p xmodem-crc --idle-timeout 1 original
# A sender that never speaks at all.
run receive-mute-sender "sleep 4" receive -p xmodem-crc --idle-timeout 1 received
# A ZMODEM receiver whose sender answers nothing.
mkdir -p in
run zmodem-mute-sender "sleep 4" receive -p zmodem --dir in --idle-timeout 1

# With -q the same ends in silence: exit 1 and nothing on stderr.
"$TAVZMD_TOOLS/pair_run" --timeout 30 "$TAVZMD receive -q -p xmodem-crc --idle-timeout 1 quiet 2>quiet.log" \
  "sleep 4" 2>pair.log
if grep -q '^pair_run: A=1 ' pair.log && [ ! -s quiet.log ]; then
  echo "ok   quiet"
else
  echo "FAIL quiet: $(cat pair.log) $(cat quiet.log)"; failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
