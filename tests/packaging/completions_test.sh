#!/usr/bin/env bash
# The shell completions: bash's completes commands, each command's options
# (only words its parser knows, every option its --help shows), the
# parser's own choices, files, directories and devices for -l; zsh's and
# fish's parse, and complete the same options and choices in those shells.
set -uo pipefail
src=$TAVZMD_SOURCE/completions
work=$(mktemp -d /tmp/tavzmd-completions-XXXXXX)
socat_pid=
cleanup() {
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# A pty of our own, so that /dev/pts has one to offer.
socat pty,raw,echo=0,link="$work/pty" pty,raw,echo=0 2>/dev/null &
socat_pid=$!
for _ in $(seq 100); do [ -e "$work/pty" ] && break; sleep 0.05; done
pty=$(readlink "$work/pty")

cd "$work"
mkdir incoming
touch firmware.bin

# shellcheck disable=SC1091
source "$src/tavzmd.bash"
# complete WORDS...: what bash offers for the last word, one a line.
complete_bash() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _tavzmd tavzmd "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort -u
}
# same NAME GOT WANT: the two lists (any order) are the same.
same() {
  [ "$(tr ' ' '\n' <<<"$2" | grep . | sort -u)" = "$(tr ' ' '\n' <<<"$3" | grep . | sort -u)" ] ||
    fail "$1: got [$(echo $2)], want [$(echo $3)]"
}
has() { grep -qx -- "$3" <<<"$2" || fail "$1: [$(echo $2)] lacks $3"; }

known=$("$TAVZMD" --list-options)
choices() { "$TAVZMD" "$@" 2>&1 | sed -n 's/.*(one of: \(.*\))$/\1/p'; }

same "commands" "$(complete_bash tavzmd '')" "send receive term --help --version"
for command in send receive term; do
  offered=$(complete_bash tavzmd "$command" -)
  for option in $offered; do
    [ "$option" = -- ] && [ "$command" = term ] && continue
    grep -qE -- "^$command $option( arg)?$" <<<"$known" || fail "$command: offers $option, unknown to its parser"
  done
  for option in $("$TAVZMD" "$command" --help | grep -oE -- '^ +(-[a-z], )?--[a-z0-9-]+' | grep -oE -- '-[-a-z0-9]+'); do
    has "$command -" "$offered" "$option"
  done
done
same "send --pro" "$(complete_bash tavzmd send --pro)" "--protocol --progress"
same "send -p" "$(complete_bash tavzmd send -p '')" "$(choices send -p bogus x)"
same "send --protocol=" "$(complete_bash tavzmd send --protocol = '')" "$(choices send -p bogus x)"
same "receive --on-exists" "$(complete_bash tavzmd receive --on-exists '')" "$(choices receive --on-exists bogus)"
same "term --on-exists" "$(complete_bash tavzmd term --on-exists '')" "$(choices term --on-exists bogus -l x)"
same "receive --progress" "$(complete_bash tavzmd receive --progress '')" "$(choices receive --progress bogus)"
same "send --flow" "$(complete_bash tavzmd send --flow '')" "$(choices send --flow bogus x)"
same "term --auto-start" "$(complete_bash tavzmd term --auto-start '')" "$(choices term --auto-start bogus -l x)"
has "send --baud" "$(complete_bash tavzmd send --baud 25)" 250000
same "receive -d" "$(complete_bash tavzmd receive -d in)" "incoming"
same "send FILE" "$(complete_bash tavzmd send -p ymodem fir)" "firmware.bin"
lines=$(complete_bash tavzmd send -l '')
for line in - tcp: listen: /dev/tty "$pty"; do has "send -l" "$lines" "$line"; done
has "term -l /dev/pts/" "$(complete_bash tavzmd term -l /dev/pts/)" "$pty"
same "term -l tc" "$(complete_bash tavzmd term -l tc)" "tcp:"

# zsh: its parser reads the file, and an interactive zsh completes with it.
zsh -n "$src/_tavzmd" || fail "zsh -n _tavzmd"
# complete_zsh LINE: the words zsh lists or puts in for LINE and Tab.
complete_zsh() {
  timeout 20 zsh -f "$TAVZMD_SOURCE/tests/packaging/zsh_complete.zsh" "$src" "$1" 2>&1 |
    sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr '\r\t' '\n ' | tr -s ' ' '\n' | grep . | sort -u
}
for command in send receive term; do
  offered=$(complete_zsh "tavzmd $command --" | grep -E -- '^--[a-z]')
  for option in $offered; do
    grep -qE -- "^$command $option( arg)?$" <<<"$known" || fail "zsh $command: offers $option, unknown to its parser"
  done
  for option in $("$TAVZMD" "$command" --help | grep -oE -- '--[a-z0-9-]+' | sort -u); do
    has "zsh $command --" "$offered" "$option"
  done
done
listed=$(complete_zsh "tavzmd ")
for command in send receive term; do has "zsh tavzmd" "$listed" "$command"; done
listed=$(complete_zsh "tavzmd receive --on-exists ")
for w in $(choices receive --on-exists bogus); do has "zsh receive --on-exists" "$listed" "$w"; done
listed=$(complete_zsh "tavzmd send -p ")
for p in $(choices send -p bogus x); do has "zsh send -p" "$listed" "$p"; done
has "zsh send -l /dev/pts/" "$(complete_zsh "tavzmd send -l /dev/pts/")" "$pty"

# fish: the same through fish's own completion engine.
fish -n "$src/tavzmd.fish" || fail "fish -n tavzmd.fish"
complete_fish() {
  fish -c "source $src/tavzmd.fish; complete -C '$*'" | cut -f1 | sort -u
}
for command in send receive term; do
  offered=$(complete_fish tavzmd "$command" --)
  for option in $offered; do
    grep -qE -- "^$command $option( arg)?$" <<<"$known" || fail "fish $command: offers $option, unknown to its parser"
  done
  for option in $("$TAVZMD" "$command" --help | grep -oE -- '--[a-z0-9-]+' | sort -u); do
    has "fish $command --" "$offered" "$option"
  done
done
same "fish commands" "$(complete_fish tavzmd '')" "send receive term"
same "fish send -p" "$(complete_fish tavzmd send -p '')" "$(choices send -p bogus x)"
same "fish receive --on-exists" "$(complete_fish tavzmd receive --on-exists '')" "$(choices receive --on-exists bogus)"
has "fish term -l" "$(complete_fish tavzmd term -l /dev/pts/)" "$pty"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
