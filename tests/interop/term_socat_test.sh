#!/usr/bin/env bash
# `tavzmd term -l DEVICE` on one end of a pty pair made by socat, with a
# shell on the other end, as on a serial console: sz and rz there move
# files here and there, identical, and the session ends with its escape
# key (here Ctrl-B, chosen with --escape) and q.
set -euo pipefail
tavzmd=${TAVZMD:?}
work=$(mktemp -d /tmp/tavzmd-termsocat-XXXXXX)
source "$(dirname "$0")/term_session.sh"
socat_pid=
cleanup() {
  stop_tmux
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
mkdir recv console
head -c 200000 /dev/urandom > console/there.bin
head -c 120000 /dev/urandom > here.bin

(cd console && exec socat pty,raw,echo=0,link="$work/line" \
  EXEC:"bash --norc --noprofile -i",pty,stderr,setsid,ctty,sane 2>"$work/socat.log") &
socat_pid=$!
for _ in $(seq 100); do
  [ -e "$work/line" ] && break
  sleep 0.05
done
[ -e "$work/line" ] || { echo "socat made no pty"; cat "$work/socat.log"; exit 1; }

start_pane bash --norc --noprofile
type_line "PS1='out\$ '"
wait_for '^out\$ $' "the outer shell"
type_line "$tavzmd term -d recv --escape b -l $work/line"
wait_for "tavzmd: on $work/line; Ctrl-B h: the keys"
type_line "PS1='console\$ '"
wait_for '^console\$ $' "the console's shell"

type_line "sz there.bin"
wait_for 'tavzmd: completed: 1 file, 200000 bytes' "sz there.bin received" &&
  check "sz over the console: the file arrived identical" cmp -s console/there.bin recv/there.bin

fresh_screen
type_line "rz"
wait_for 'send \(empty: none\): $' "the prompt for files"
tm send-keys -l "here.bin"
tm send-keys Enter
wait_for 'tavzmd: completed: 1 file, 120000 bytes' "rz served" &&
  check "rz over the console: the file arrived identical" cmp -s here.bin console/here.bin

fresh_screen
tm send-keys C-b q
wait_for '^out\$ $' "the outer shell after quitting"
type_line "echo status-\$?"
wait_for '^status-0$' "the session's end on the escape key and q"
[ "$failures" -eq 0 ]
