#!/usr/bin/env bash
# `tavzmd term -- bash` in a real terminal (tmux): lrzsz's sz and rz and
# tavzmd's own send and receive run in the shell inside, and their files
# arrive identical; Ctrl-C cancels a transfer and the shell's prompt comes
# back; text with "**", "**B0" and a damaged header is shown unchanged (the
# session's log holds the bytes as shown); the terminal's mode is the same
# after the session as before it, window-size changes reach the command,
# and the command's exit status is tavzmd's.
set -euo pipefail
tavzmd=${TAVZMD:?}
work=$(mktemp -d /tmp/tavzmd-termtmux-XXXXXX)
source "$(dirname "$0")/term_session.sh"
trap 'stop_tmux; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
cd "$work"
mkdir recv rzdir out src
head -c 300000 /dev/urandom > src/a.bin
head -c 50000 /dev/urandom > src/c.bin
printf 'two words\n' > src/b.txt
# Long enough that a Ctrl-C lands while it moves; sparse, so it costs no disk.
truncate -s 2G src/big.bin
# Text that looks like the start of a header, and a header that is damaged.
printf 'a ** b\n**B00000000000000\n**\030B0Z11\nin a line **\030B0Z11 too\n**\030\030done\n' \
  > src/stars.txt

start_pane bash --norc --noprofile
type_line "PS1='out\$ '; stty -a > stty.before"
wait_for '^out\$ $' "the outer shell"
type_line "$tavzmd term -d recv --log session.log -- bash --norc --noprofile"
wait_for 'tavzmd: on bash; Ctrl-A h: the keys'
type_line "PS1='in\$ '; cd src"
wait_for '^in\$ $' "the shell inside"

# sz there: the file arrives here, the bar and the summary show.
fresh_screen
type_line "sz a.bin"
wait_for 'tavzmd: completed: 1 file, 300000 bytes' "sz a.bin received" &&
  check "sz: a.bin arrived identical" cmp -s src/a.bin recv/a.bin
# The sender's last word ("OO") is not shown: the prompt is on its own.
wait_for '^in\$ $' "the prompt after sz"
receive_screen=$(screen)

# rz there: two files named at the prompt (one by Tab completion) go there.
fresh_screen
type_line "cd ../rzdir; rz"
wait_for 'send \(empty: none\): $' "the prompt for files"
tm send-keys -l "src/b."
tm send-keys Tab
wait_for 'send \(empty: none\): src/b\.txt $' "Tab completed src/b.txt"
tm send-keys -l "src/c.bin"
tm send-keys Enter
wait_for 'tavzmd: completed: 2 files, 50010 bytes' "rz received two files" &&
  check "rz: both files arrived identical" \
    bash -c 'cmp -s src/b.txt rzdir/b.txt && cmp -s src/c.bin rzdir/c.bin'
send_screen=$(screen)

# rz there, and an empty answer: rz ends, the shell is back.
fresh_screen
type_line "rz"
wait_for 'send \(empty: none\): $' "the prompt for files"
tm send-keys Enter
wait_for 'tavzmd: nothing sent' "the empty answer"
type_line "echo rz-gone"
wait_for '^rz-gone$' "the shell after an empty answer"

# tavzmd's own send and receive, there.
fresh_screen
type_line "cd ../src; $tavzmd send c.bin"
wait_for 'tavzmd: completed: 1 file, 50000 bytes' "tavzmd send received"
type_line "echo sent-\$?"
wait_for '^sent-0$' "tavzmd send's exit status"
check "no OO before the inner send's summary" bash -c "! tmux -L $tmux_socket capture-pane -p | grep -q 'OO'"
wait_for '^sent-0$' "tavzmd send's exit status" &&
  check "tavzmd send: c.bin arrived identical" cmp -s src/c.bin recv/c.bin
fresh_screen
type_line "cd ../out; $tavzmd receive"
wait_for 'send \(empty: none\): $' "the prompt for files to tavzmd receive"
tm send-keys -l "src/a.bin"
tm send-keys Enter
wait_for 'tavzmd: completed: 1 file, 300000 bytes' "tavzmd receive served"
type_line "echo received-\$?"
wait_for '^received-0$' "tavzmd receive's exit status" &&
  check "tavzmd receive: a.bin arrived identical" cmp -s src/a.bin out/a.bin

# Ctrl-C during a transfer cancels it, not the session.
fresh_screen
type_line "cd ../src; sz big.bin"
wait_for 'Receiving big\.bin' "the bar of big.bin"
tm send-keys C-c
wait_for 'tavzmd: cancelled' "the cancel"
type_line "echo still-here"
# The rest of the cancelled stream is not shown: the prompt is on its own.
wait_for '^in\$ echo still-here$' "the shell's prompt, clean, after the cancel"
wait_for '^still-here$' "the shell after the cancel"
check "the cancelled file is not complete" \
  test "$(2>/dev/null stat -c %s recv/big.bin.part || echo 0)" -lt $((2 * 1024 * 1024 * 1024))
check "nothing of the cancelled file stands under its name" test ! -e recv/big.bin

# Header-like text passes through unchanged and starts nothing.
fresh_screen
type_line "cat stars.txt; echo shown-\$?"
wait_for '^shown-0$' "the text shown"
check "the header-like text started no transfer" \
  bash -c '! ls recv | grep -qv "^a.bin$\|^c.bin$\|^big.bin.part$"'

# A change of the window's size reaches the command's pty.
fresh_screen
tm resize-window -x 90 -y 25
type_line "stty size"
wait_for '^25 90$' "the new size inside"

# The escape key twice sends it once: to bash, Ctrl-A goes to the start
# of the line, so the command typed after it comes first.
fresh_screen
tm send-keys -l "echo second"
tm send-keys C-a C-a
tm send-keys -l "echo first; "
tm send-keys Enter
wait_for '^in\$ echo first; echo second$' "the line edited with one Ctrl-A"
wait_for '^first$' "the command typed after Ctrl-A ran first"

# The escape key's help, then quit; the shell inside is ended.
tm send-keys C-a h
wait_for 'q  quit' "the keys' help"
tm send-keys C-a q
wait_for '^out\$ $' "the outer shell after quitting"
# Every way out leaves the terminal's settings as they were (the pane's
# size changed on purpose above, so that is left out).
outs=0
same_mode_after() {  # HOW
  outs=$((outs + 1))
  type_line "stty -a | sed 's/rows [0-9]*; columns [0-9]*; //' > stty.$outs; echo out-$outs"
  wait_for "^out-$outs\$" "stty after $1"
  check "the terminal's mode is as before after $1" \
    cmp -s <(sed 's/rows [0-9]*; columns [0-9]*; //' stty.before) "stty.$outs"
}
same_mode_after "quitting"

# The command's end: its exit status is tavzmd's.
type_line "$tavzmd term -- sh -c 'exit 7'; echo status-\$?"
wait_for '^status-7$' "the command's exit status"
same_mode_after "the command's end"

# A signal.
type_line "$tavzmd term -- bash --norc --noprofile"
wait_for 'tavzmd: on bash' "a session to end by a signal"
kill -TERM "$(pgrep -P "$(tm display -p '#{pane_pid}')" -x tavzmd)"
type_line "echo signalled-\$?"
wait_for '^signalled-143$' "the end by SIGTERM"
same_mode_after "SIGTERM"

# An error: a line that cannot be opened.
type_line "$tavzmd term -l $work/no-such-device; echo failed-\$?"
wait_for '^failed-2$' "the unopenable line"
same_mode_after "an error"

# The log has the header-like text as the shell sent it (the pty's CR LF),
# and none of the transfers' bytes.
check "the log holds the text unchanged, and no transfer" /usr/bin/python3 - <<'PY'
import sys
text = open("src/stars.txt", "rb").read().replace(b"\n", b"\r\n")
log = open("session.log", "rb").read()
# What moved in the transfers is not there: no piece of a sent file.
data = open("src/a.bin", "rb").read() + open("src/c.bin", "rb").read()
pieces = [data[i:i + 32] for i in range(0, len(data) - 32, 4096)]
sys.exit(0 if text in log and b"sz a.bin" in log and not any(p in log for p in pieces) else 1)
PY

echo "--- the screen of a receive:"
echo "$receive_screen" | sed '/^$/d'
echo "--- the screen of a send:"
echo "$send_screen" | sed '/^$/d'
[ "$failures" -eq 0 ]
