#!/usr/bin/env bash
# Trees in `tavzmd term --dirs` on a console made by socat: "sz -f" there
# sends paths that the receive recreates under --dir; a directory named at
# the files prompt of the console's "rz" goes as its tree, which rz
# recreates there.
set -euo pipefail
tavzmd=${TAVZMD:?}
work=$(mktemp -d /tmp/tavzmd-termtree-XXXXXX)
source "$(dirname "$0")/term_session.sh"
socat_pid=
cleanup() {
  stop_tmux
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
mkdir -p recv console/proj/a tree/x
head -c 50000 /dev/urandom >console/proj/a/f
printf 'top\n' >console/proj/b
head -c 30000 /dev/urandom >tree/x/y
: >tree/empty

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
type_line "$tavzmd term --dirs -d recv -l $work/line"
wait_for "tavzmd: on $work/line; Ctrl-A h: the keys"
type_line "PS1='console\$ '"
wait_for '^console\$ $' "the console's shell"

type_line "sz -f proj/a/f proj/b"
wait_for 'tavzmd: completed: 2 files, 50004 bytes' "sz -f received" &&
  check "sz -f into term --dirs: proj/a/f and proj/b recreated" \
    diff -r console/proj recv/proj

fresh_screen
type_line "rz"
wait_for 'send \(empty: none\): $' "the prompt for files"
tm send-keys -l "tree"
tm send-keys Enter
wait_for 'tavzmd: completed: 2 files, 30000 bytes' "rz served" &&
  check "a directory for rz: tree/x/y and tree/empty arrived" diff -r tree console/tree

fresh_screen
tm send-keys C-a q
wait_for '^out\$ $' "the outer shell after quitting"
[ "$failures" -eq 0 ]
