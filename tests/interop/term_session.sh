# Shared by the `tavzmd term` tests: a private tmux server with one pane,
# typing into it (send-keys) and reading its screen (capture-pane). Each
# wait polls the screen until its text shows or LIMIT seconds pass; a
# hung session fails the test, a slow machine does not.
# Sourced; needs $work.
LIMIT=${LIMIT:-60}
tmux_socket="tavzmd-term-$$"
failures=0

tm() { tmux -L "$tmux_socket" "$@"; }

start_pane() {  # COMMAND...: a 100x30 pane running COMMAND in $work
  tm new-session -d -x 100 -y 30 -c "$work" "$@"
}

stop_tmux() { tm kill-server 2>/dev/null || true; }

screen() { tm capture-pane -p -J; }

type_line() { tm send-keys -l "$1"; tm send-keys Enter; }

wait_for() {  # REGEX [DESCRIPTION]: true once the screen matches
  local deadline=$((SECONDS + LIMIT))
  while ((SECONDS < deadline)); do
    screen | grep -Eq -- "$1" && return 0
    sleep 0.1
  done
  echo "FAIL waiting for '$1'${2:+ ($2)}; the screen:"
  screen | sed 's/^/  | /'
  failures=$((failures + 1))
  return 1
}

check() {  # DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    failures=$((failures + 1))
  fi
}

# Clears the pane and waits until it is clear, so that the next wait sees
# only what follows.
marks=0
fresh_screen() {
  marks=$((marks + 1))
  type_line "clear; echo mark-$marks"
  wait_for "^mark-$marks\$" "the pane cleared"
}

# A shell in the pane, and in it `tavzmd term -d recv -- bash` (TAVZMD),
# each shell with a prompt of its own: "out$ " and "in$ ".
start_term_on_bash() {
  start_pane bash --norc --noprofile
  type_line "PS1='out\$ '"
  wait_for '^out\$ $' "the outer shell"
  type_line "$TAVZMD term -d recv -- bash --norc --noprofile"
  wait_for 'tavzmd: on bash; Ctrl-A h: the keys'
  type_line "PS1='in\$ '"
  wait_for '^in\$ $' "the shell inside"
}
