#!/usr/bin/env bash
# `tavzmd term` refuses bad requests with one line naming the problem and
# exit status 2, before it opens anything; its --help names every option
# and the escape keys.
set -uo pipefail
failures=0

expect() {  # PATTERN ARGS...: exit status 2 and one line on stderr matching PATTERN
  local pattern=$1
  shift
  local err got
  err=$(timeout 10 "$TAVZMD" term "$@" 2>&1 >/dev/null </dev/null)
  got=$?
  if [ "$got" -ne 2 ] || [ "$(grep -c . <<<"$err")" -ne 1 ] || ! grep -Eq -- "$pattern" <<<"$err"; then
    echo "FAIL: tavzmd term $* -> exit $got, stderr: $err"
    failures=$((failures + 1))
  else
    echo "ok   tavzmd term $*"
  fi
}

expect '^tavzmd: term needs -l LINE or -- COMMAND'
expect '^tavzmd: either -l LINE or -- COMMAND, not both$' -l /dev/null -- bash
expect '^tavzmd: -- needs a COMMAND$' --
expect "^tavzmd: 'bash': a command comes after --" bash
expect "^tavzmd: bad escape key '1' \(a letter: b for Ctrl-B\)$" --escape 1 -l x
expect "^tavzmd: unknown --auto-start choice 'maybe' \(one of: yes ask no\)$" --auto-start maybe -l x
expect '^tavzmd: tcp:127.0.0.1:99999: the port must be 1 to 65535$' -l tcp:127.0.0.1:99999
expect '^tavzmd: -l -: the line cannot be this terminal itself$' -l -
expect '^tavzmd: /nonexistent/tty: ' -l /nonexistent/tty
expect '^tavzmd: unknown option --bogus' --bogus -l x

help=$("$TAVZMD" term --help)
for text in --line --baud --flow --dir --on-exists --auto-start --escape --log --crc16 \
            --escape-all --help "s  send" "r  receive" "a  auto-start" "q  quit" "Ctrl-C cancels"; do
  grep -q -- "$text" <<<"$help" || { echo "FAIL: term --help lacks $text"; failures=$((failures + 1)); }
done
"$TAVZMD" --help | grep -q 'tavzmd term' || { echo "FAIL: --help lacks term"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "all passed" || echo "$failures failed"
exit $((failures > 0))
