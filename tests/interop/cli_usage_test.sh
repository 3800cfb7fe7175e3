#!/usr/bin/env bash
# The command line refuses bad requests with one line naming the problem and
# exit status 2, before it touches the line; --help and --version answer 0.
set -uo pipefail
work=$(mktemp -d /tmp/tavzmd-cli-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

# expect_lines CODE N PATTERN ARGS...: exit status CODE, exactly N lines on
# stderr, one of them matching PATTERN (a grep -E expression).
expect_lines() {
  local code=$1 want=$2 pattern=$3
  shift 3
  local err got
  err=$(timeout 10 "$TAVZMD" "$@" 2>&1 >/dev/null </dev/null)
  got=$?
  local lines
  lines=$(printf '%s\n' "$err" | grep -c .)
  if [ "$got" -ne "$code" ] || [ "$lines" -ne "$want" ] || ! grep -Eq -- "$pattern" <<<"$err"; then
    echo "FAIL: tavzmd $* -> exit $got, stderr: $err"
    failures=$((failures + 1))
  else
    echo "ok   tavzmd $*"
  fi
}
# expect CODE PATTERN ARGS...: the same with one line.
expect() { expect_lines "$1" 1 "${@:2}"; }

printf 'x' > small
printf 'old' > existing
truncate -s 4G huge

expect 2 '^tavzmd: /nonexistent: No such file or directory$' send -p xmodem /nonexistent
expect 2 '^tavzmd: huge: too large .4 GiB or more' send -p xmodem-1k huge
expect 2 '^tavzmd: huge: too large .4 GiB or more' send huge
expect 2 '^tavzmd: \.: not a regular file$' send .
expect 2 '^tavzmd: /nonexistent/tty: ' send -p xmodem -l /nonexistent/tty small
expect 2 '^tavzmd: tcp:nohost: expected HOST:PORT$' send -p xmodem -l tcp:nohost small
expect 2 '^tavzmd: listen:127.0.0.1:99999: the port must be 1 to 65535$' receive -l listen:127.0.0.1:99999
expect 2 '^tavzmd: tcp:127.0.0.1:0: the port must be 1 to 65535$' send -l tcp:127.0.0.1:0 small
expect 2 "^tavzmd: unknown protocol 'kermit'" send -p kermit small
expect 2 '^tavzmd: unknown option --bogus' send --bogus small
expect 2 "^tavzmd: unknown command 'fetch'" fetch small
expect 2 '^tavzmd: missing command' 
expect 2 '^tavzmd: send needs a FILE$' send -p xmodem
expect 2 '^tavzmd: an XMODEM receive needs a FILE' receive -p xmodem-crc
expect 2 '^tavzmd: existing: exists \(--on-exists overwrite' receive -p xmodem existing
expect 2 '^tavzmd: /nonexistent/out: No such file or directory$' receive -p xmodem /nonexistent/out
expect 2 '^tavzmd: a ZMODEM receive takes its file names' receive -p zmodem out
expect 2 '^tavzmd: /nonexistent: No such file or directory$' receive -d /nonexistent
expect 2 '^tavzmd: small: Not a directory$' receive -d small
expect 2 "^tavzmd: bad baud rate 'fast'" send --baud fast small
expect 2 "^tavzmd: bad idle time-out '-1'" send --idle-timeout -1 small
expect 2 '^tavzmd: /nonexistent/trace: No such file or directory$' send -p xmodem --trace /nonexistent/trace small
expect 2 '^tavzmd: more than one FILE: .existing. .an XMODEM send takes exactly one.' send -p xmodem small existing
expect 2 '^tavzmd: missing: No such file or directory$' send small missing
# A send names every FILE it cannot send, one line each.
expect_lines 2 2 '^tavzmd: missing2: No such file or directory$' send missing1 small missing2
expect_lines 2 2 '^tavzmd: missing2: No such file or directory$' send --skip-missing missing1 missing2

# The refused XMODEM receive left the existing file alone.
[ "$(cat existing)" = old ] || { echo "FAIL: existing file changed"; failures=$((failures + 1)); }

# Each command's --help is its own: its usage line, its own options (every
# one a word the parser knows for it), and not the others'.
general=$("$TAVZMD" --help)
for text in "tavzmd send" "tavzmd receive" "tavzmd term" --version Examples: "man tavzmd"; do
  grep -q -- "$text" <<<"$general" || { echo "FAIL: --help lacks $text"; failures=$((failures + 1)); }
done
known=$("$TAVZMD" --list-options)
for command in send receive term; do
  help=$("$TAVZMD" "$command" --help)
  [ "$help" != "$general" ] || { echo "FAIL: $command --help is the general text"; failures=$((failures + 1)); }
  grep -q "^Usage: tavzmd $command " <<<"$help" || { echo "FAIL: $command --help: no usage line"; failures=$((failures + 1)); }
  for option in $(grep -oE -- '^ +(-[a-z], )?--[a-z0-9-]+' <<<"$help" | grep -oE -- '-[-a-z0-9]+'); do
    grep -qx -- "$command $option\( arg\)\?" <<<"$known" ||
      { echo "FAIL: $command --help shows $option, which its parser does not know"; failures=$((failures + 1)); }
  done
done
send_help=$("$TAVZMD" send --help)
receive_help=$("$TAVZMD" receive --help)
[ "$send_help" != "$receive_help" ] || { echo "FAIL: send and receive --help are the same"; failures=$((failures + 1)); }
for option in --protocol --line --baud --flow --carrier --quiet --progress --idle-timeout --trace \
              --tick-ms --crc16 --escape-all --help; do
  grep -q -- "$option" <<<"$send_help" || { echo "FAIL: send --help lacks $option"; failures=$((failures + 1)); }
  grep -q -- "$option" <<<"$receive_help" || { echo "FAIL: receive --help lacks $option"; failures=$((failures + 1)); }
done
grep -q -- --skip-missing <<<"$send_help" || { echo "FAIL: send --help lacks --skip-missing"; failures=$((failures + 1)); }
for option in --dir --on-exists; do
  grep -q -- "$option" <<<"$receive_help" || { echo "FAIL: receive --help lacks $option"; failures=$((failures + 1)); }
  ! grep -q -- "$option" <<<"$send_help" || { echo "FAIL: send --help shows $option"; failures=$((failures + 1)); }
done
"$TAVZMD" --version | grep -Eq '^tavzmd 1\.115 ' || { echo "FAIL: --version"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "all passed" || echo "$failures failed"
exit $((failures > 0))
