#!/usr/bin/env bash
# `tavzmd term -l DEVICE` on one end of a pty pair made by socat, with a
# shell on the other end, as on a serial console: sz and rz there move
# files here and there, identical (the receive asked first, with
# --auto-start ask); the escape key (here Ctrl-B, chosen with --escape)
# sends with XMODEM-CRC to rx and receives with YMODEM from sb there; and
# with q ends the session.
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
# XMODEM waits for each block's answer: a small file keeps it short.
head -c 6000 /dev/urandom > small.bin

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
type_line "$tavzmd term -d recv --auto-start ask --escape b -l $work/line"
wait_for "tavzmd: on $work/line; Ctrl-B h: the keys"
type_line "PS1='console\$ '"
wait_for '^console\$ $' "the console's shell"

type_line "sz there.bin"
wait_for 'receive\? \[Y/n\] $' "the question before receiving"
tm send-keys -l "y"
tm send-keys Enter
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
type_line "rx -c x.bin"
wait_for 'rx: ready to receive x.bin' "rx waiting"
tm send-keys C-b s
wait_for '\[z\]: $' "the protocol question"
tm send-keys -l "c"
tm send-keys Enter
wait_for 'files to send: $' "the file question"
tm send-keys -l "small.bin"
tm send-keys Enter
wait_for 'tavzmd: completed: 1 file' "the XMODEM send" &&
  check "XMODEM-CRC to rx: the file arrived (plus fill)" \
    bash -c 'cmp -s -n 6000 small.bin console/x.bin'

fresh_screen
rm -f recv/there.bin
type_line "sb there.bin"
tm send-keys C-b r
wait_for '\[z\]: $' "the protocol question"
tm send-keys -l "y"
tm send-keys Enter
wait_for 'tavzmd: completed: 1 file, 200000 bytes' "the YMODEM receive" &&
  check "YMODEM from sb: the file arrived identical" cmp -s console/there.bin recv/there.bin

fresh_screen
tm send-keys C-b q
wait_for '^out\$ $' "the outer shell after quitting"
type_line "echo status-\$?"
wait_for '^status-0$' "the session's end on the escape key and q"
[ "$failures" -eq 0 ]
