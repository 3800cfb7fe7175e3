#!/usr/bin/env bash
# Under a small limit of open files (ulimit -n) each end says why: a sender
# that cannot open its file, or the descriptors it needs, exits 2 with the
# system's reason, and a receiver that cannot create the file says
# "file error: NAME: Too many open files" (or, for a file it cannot make,
# "NAME: not received: ...: Too many open files"). Every limit from 5 to 14 (fewer cannot load the program) either
# completes (the file compared) or fails so; at least one of them fails.
set -euo pipefail
tavzmd=${TAVZMD:?}
pair_run=${TAVZMD_TOOLS:?}/pair_run
work=$(mktemp -d /tmp/tavzmd-nofile-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The sanitizers' runtime needs descriptors of its own at such limits.
if ldd "$tavzmd" | grep -q libasan; then
  echo "skipped: a sanitizer build"
  exit 0
fi
head -c 100000 /dev/urandom >f.bin
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

refusedSends=0
refusedReceives=0
for n in 5 6 7 8 9 10 11 12 13 14; do
  rm -rf rin in
  mkdir rin in
  code=0
  "$pair_run" --timeout 20 "ulimit -n $n; exec \"$tavzmd\" send -l - f.bin" "cd rin && rz -q" \
    >send.log 2>&1 || code=$?
  if grep -q "pair_run: A=0 " send.log && cmp -s f.bin rin/f.bin; then
    :
  elif grep -q "pair_run: A=2 " send.log && grep -q "^tavzmd: .*Too many open files" send.log; then
    refusedSends=$((refusedSends + 1))
  else
    fail "send under ulimit -n $n (pair_run $code): $(cat send.log)"
  fi
  "$pair_run" --timeout 20 \
    "ulimit -n $n; exec \"$tavzmd\" receive -l - --dir in --idle-timeout 5" "sz -q f.bin" \
    >receive.log 2>&1 || code=$?
  if grep -q "pair_run: A=0 " receive.log && cmp -s f.bin in/f.bin; then
    :
  elif grep -q "file error: f.bin: Too many open files" receive.log ||
       grep -q "f.bin: not received: .*: Too many open files" receive.log ||
       { grep -q "pair_run: A=2 " receive.log && grep -q "Too many open files" receive.log; }; then
    refusedReceives=$((refusedReceives + 1))
  else
    fail "receive under ulimit -n $n: $(cat receive.log)"
  fi
done
[ "$refusedSends" -gt 0 ] || fail "no limit refused a send"
[ "$refusedReceives" -gt 0 ] || fail "no receive reported the limit"
[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
