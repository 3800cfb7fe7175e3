#!/usr/bin/env bash
# `tavzmd term`: output that looks like a sender's start never freezes the
# session. Under `term -- bash` a valid and a damaged ZRQINIT printed by the
# shell start nothing (the shell's terminal is not raw, so it is text):
# the lines after them show, a typed command runs at once, and the shell
# gets no stray input. A raw program that writes a valid ZRQINIT and no
# sender behind it gets one ZRINIT and no cancel sequence; after the grace
# the text it wrote after the header shows, and the keys typed meanwhile
# reach it, in order.
set -euo pipefail
: "${TAVZMD:?the tavzmd binary}"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/tavzmd-termauto-XXXXXX)
source "$here/term_session.sh"
trap 'stop_tmux; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
# Everything here is due within a few seconds; a frozen session is a failure.
LIMIT=8
mkdir "$work/recv"
start_term_on_bash

fresh_screen
type_line "printf '**\\030B00000000000000\\r\\nafter-valid\\n**\\030B00000000001234\\r\\nafter-damaged\\n'"
wait_for '^after-damaged$' "the lines after the headers"
type_line "echo typed-\$((6 * 7))"
wait_for '^typed-42$' "a typed command right after"
check "the valid header's line is shown after it" bash -c "tmux -L $tmux_socket capture-pane -p | grep -q '^after-valid$'"
check "the shell got no stray input" \
  bash -c "! tmux -L $tmux_socket capture-pane -p | grep -Eq 'command not found|B01|\\^M|\\^X'"
check "no transfer was started" test -z "$(ls "$work/recv")"

# A raw program and no sender: it is sent one ZRINIT, nothing else, and
# the keys typed during the grace after it.
fresh_screen
type_line "python3 $here/term_raw_peer.py $work/got 10 '**\\x18B00000000000000\\r\\nheld-back text\\r\\n'; echo peer-\$?"
sleep 0.5
tm send-keys -l "abc"
tm send-keys -l "x"
wait_for '^held-back text' "the text after the header, once the grace is over"
wait_for '^peer-0$' "the program's end"
check "the program got one ZRINIT, then the typed keys, and no cancel" /usr/bin/python3 - "$work/got" <<'PY'
import re, sys
got = open(sys.argv[1], "rb").read()
print("  the program read:", got)
sys.exit(0 if re.fullmatch(rb"\*\*\x18B01[0-9a-f]{12}\r[\n\x8a]\x11abcx", got) else 1)
PY
type_line "echo still-\$((1 + 1))"
wait_for '^still-2$' "the shell after the grace"
check "no transfer was started" test -z "$(ls "$work/recv")"
tm send-keys C-a q
wait_for '^out\$ $' "the outer shell after quitting"
[ "$failures" -eq 0 ]
