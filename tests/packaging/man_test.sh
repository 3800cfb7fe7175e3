#!/usr/bin/env bash
# The man page renders without a warning from man or groff, has the
# sections a user looks for, and names every option the parsers know (as
# tavzmd --list-options prints their tables) in its command's section, and
# every protocol and --on-exists choice the parser takes.
set -uo pipefail
page=${1:-$TAVZMD_BUILD/doc/tavzmd.1}
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

for locale in C C.UTF-8; do
  warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings -l ($locale): $warnings"
done
warnings=$(groff -ww -z -man "$page" 2>&1)
[ -z "$warnings" ] || fail "groff -ww: $warnings"

text=$(LC_ALL=C.UTF-8 MANWIDTH=100 man -l "$page" 2>/dev/null | col -bx)
# section NAME: the lines from heading NAME to the next heading.
section() { awk -v name="$1" '/^[A-Z]/ { on = ($0 == name) } on' <<<"$text"; }
for heading in NAME SYNOPSIS DESCRIPTION PROTOCOLS "OPTIONS OF SEND AND RECEIVE" "THE TERMINAL" \
               "FILES ON DISK" "EXIT STATUS" ENVIRONMENT EXAMPLES; do
  [ -n "$(section "$heading")" ] || fail "no section $heading"
done

options=$("$TAVZMD" --list-options)
[ "$(grep -c . <<<"$options")" -gt 20 ] || fail "--list-options printed too little: $options"
transfer=$(section "OPTIONS OF SEND AND RECEIVE")
terminal=$(section "THE TERMINAL")
while read -r command option _; do
  if [ "$command" = term ]; then body=$terminal; else body=$transfer; fi
  grep -qE -- "(^|[ ,])$option([ ,=]|$)" <<<"$body" || fail "$command $option is not in its section"
done <<<"$options"

# The choices as the parser lists them when refused.
choices() { "$TAVZMD" "$@" 2>&1 | sed -n 's/.*(one of: \(.*\))$/\1/p'; }
protocols=$(section PROTOCOLS)
for p in $(choices send -p bogus x); do
  grep -qE "^ +$p$" <<<"$protocols" || fail "protocol $p is not in PROTOCOLS"
done
files=$(section "FILES ON DISK")
for w in $(choices receive --on-exists bogus); do
  grep -qE "^ +$w$" <<<"$files" || fail "--on-exists $w is not in FILES ON DISK"
done
for code in 0 1 2; do
  grep -qE "^ +$code$" <<<"$(section "EXIT STATUS")" || fail "exit status $code is not described"
done
for example in "-l /dev/tty" "listen:" "tcp:" picocom minicom "-p ymodem" "tavzmd term"; do
  grep -qF -- "$example" <<<"$(section EXAMPLES)" || fail "no example with $example"
done
grep -q LC_MESSAGES <<<"$(section ENVIRONMENT)" || fail "ENVIRONMENT lacks the locale"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
