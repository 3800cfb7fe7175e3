#!/usr/bin/env bash
# `tavzmd term -- bash` with lrzsz inside, the ends of a session that moves
# no file: an empty answer to rz's prompt ends rz as having received
# nothing (exit 0); `--auto-start ask` answered no cancels sz's offer once
# (sz ends, the question does not come back); a command from sz -c is
# refused at once; a transfer started by the escape key says what it
# waits for until the other end starts; and the start-up checks: a
# receive directory that does not exist is refused with exit 2, and a
# listening line says where it listens.
set -euo pipefail
tavzmd=${TAVZMD:?}
work=$(mktemp -d /tmp/tavzmd-termlrzsz-XXXXXX)
source "$(dirname "$0")/term_session.sh"
trap 'stop_tmux; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
LIMIT=15
mkdir "$work/recv" "$work/src"
head -c 5000 /dev/urandom > "$work/src/f.bin"

check "term -d with a missing directory is refused with exit 2" \
  bash -c "\"$tavzmd\" term -d '$work/no-such-dir' -- true 2>'$work/err'; [ \$? -eq 2 ] && grep -q 'no-such-dir: No such file or directory' '$work/err'"

# The tool says so too, when the receiver keeps it waiting.
check "tavzmd send says what it waits for" python3 - "$tavzmd" "$work/src/f.bin" <<'PY'
import socket, subprocess, sys, time
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
port = listener.getsockname()[1]
send = subprocess.Popen([sys.argv[1], "send", "--progress", "plain", "-l",
                         "tcp:127.0.0.1:%d" % port, sys.argv[2]], stderr=subprocess.PIPE)
peer, _ = listener.accept()
time.sleep(2.5)
peer.close()
err = send.communicate(timeout=20)[1].decode()
print("  " + err.replace("\n", "\n  "))
sys.exit(0 if "tavzmd: waiting for the receiver to start; Ctrl-C cancels" in err else 1)
PY

start_pane bash --norc --noprofile
type_line "PS1='out\$ '"
wait_for '^out\$ $' "the outer shell"

port=$((20000 + RANDOM % 20000))
type_line "$tavzmd term -l listen:127.0.0.1:$port; echo listen-\$?"
wait_for "tavzmd: listening on 127.0.0.1:$port" "the listening line"
python3 -c "import socket; socket.create_connection(('127.0.0.1', $port)).close()"
wait_for '^listen-0$' "the session's end when the caller hangs up"

type_line "$tavzmd term --auto-start ask -d recv -- bash --norc --noprofile"
wait_for 'tavzmd: on bash; Ctrl-A h: the keys'
type_line "PS1='in\$ '; cd src"
wait_for '^in\$ $' "the shell inside"

# An empty answer to rz's prompt: rz ends with 0.
fresh_screen
type_line "rz; echo rz-\$?"
wait_for 'send \(empty: none\): $' "the prompt for files"
tm send-keys Enter
wait_for '^rz-0$' "rz's end after the empty answer"

# sz, and "no" to the question: sz's offer is cancelled, once.
fresh_screen
type_line "sz f.bin; echo sz-\$?"
wait_for 'receive\? \[Y/n\] $' "the question"
tm send-keys -l "n"
tm send-keys Enter
wait_for '^sz-[0-9]+$' "sz's end after the no"
type_line "echo after-no"
wait_for '^after-no$' "the shell after the no"
sleep 1
check "the question came once" \
  test "$(screen | grep -c 'receive? \[Y/n\]')" -eq 1
check "nothing was received" test -z "$(ls "$work/recv")"
# A command sent by sz -c is refused at once; the shell is back.
fresh_screen
type_line "sz -c 'touch ran'; echo szc-\$?"
wait_for 'receive\? \[Y/n\] $' "the question"
tm send-keys -l "y"
tm send-keys Enter
wait_for 'tavzmd: refused' "the refusal"
# (The cancel's backspaces that sz leaves unread may come back as the
# pty's echo, "^H", once its terminal is cooked again.)
wait_for '^(\^H)*szc-[0-9]+$' "sz's end after the refusal"
check "the command did not run" test ! -e "$work/src/ran"
check "nothing was received" test -z "$(ls "$work/recv")"
# A send by the escape key while the other end's rz has not started yet:
# the screen says what it waits for, then rz starts and the file arrives.
fresh_screen
mkdir "$work/rzin"
type_line "cd ../rzin; sleep 3; rz; echo rz-\$?"
tm send-keys C-a s
wait_for 'send with z ZMODEM' "the protocol question"
tm send-keys Enter
wait_for 'files to send: $' "the files question"
tm send-keys -l "src/f.bin"
tm send-keys Enter
wait_for 'tavzmd: waiting for the receiver to start; Ctrl-C cancels' "what the send waits for"
wait_for 'tavzmd: completed: 1 file, 5000 bytes' "the send once rz started"
wait_for '^rz-0$' "rz's end"
check "the file arrived identical" cmp -s "$work/src/f.bin" "$work/rzin/f.bin"
type_line "cd ../src"

# A receive by the escape key with no sender: it says so, Ctrl-C cancels.
fresh_screen
tm send-keys C-a r
wait_for 'receive with z ZMODEM' "the protocol question"
tm send-keys Enter
wait_for 'tavzmd: waiting for the sender to start; Ctrl-C cancels' "what the receive waits for"
tm send-keys C-c
wait_for 'tavzmd: cancelled' "the cancel"

tm send-keys C-a q
wait_for '^out\$ $' "the outer shell after quitting"
[ "$failures" -eq 0 ]
