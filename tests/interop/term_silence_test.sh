#!/usr/bin/env bash
# `tavzmd term`: a receive that times out says how long the peer was
# silent, not the time since our own last request to it. A raw program
# starts a send (ZRQINIT, then a ZFILE right behind it) and says nothing
# more; the receive asks again every 10 s (for the offer, or for the file
# when it took the offer) and gives up after a minute of the peer's silence.
set -euo pipefail
: "${TAVZMD:?the tavzmd binary}"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/tavzmd-termsilence-XXXXXX)
LIMIT=90
source "$here/term_session.sh"
trap 'stop_tmux; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
mkdir "$work/recv"
start_term_on_bash

# ZRQINIT; a hex ZFILE (its line end, then XON) offering t.bin of 100
# bytes, its subpacket ended ZCRCW with the CRC's 0x13 escaped.
offer='**\x18B00000000000000\r\n**\x18B04000000008906\r\n\x11t.bin\x00100\x00\x18k\x18Ss'
fresh_screen
type_line "python3 $here/term_raw_peer.py $work/got 80 '$offer'; echo peer-\$?"
wait_for 'timed out: ' "the receive's time-out"
check "the summary gives the peer's silence, a minute" \
  bash -c "tmux -L $tmux_socket capture-pane -p -J | grep -Eq 'timed out: no answer from the peer for (5[0-9]|6[0-9]) s'"
screen | grep 'timed out' | sed 's/^/  | /'
check "the peer was asked again meanwhile, with ZRINIT or ZRPOS" /usr/bin/python3 - "$work/got" <<'PY'
import sys, time
for _ in range(300):  # the program writes what it read when it ends
    try:
        got = open(sys.argv[1], "rb").read()
        break
    except FileNotFoundError:
        time.sleep(0.1)
asked = got.count(b"**\x18B01") + got.count(b"**\x18B09")
print("  requests sent:", asked)
sys.exit(0 if asked >= 3 else 1)
PY
tm send-keys C-a q
[ "$failures" -eq 0 ]
