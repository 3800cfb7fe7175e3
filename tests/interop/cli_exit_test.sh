#!/usr/bin/env bash
# What a receive's exit status says: 0 only when every offered file is here
# intact (received, skipped by the user's choice, or found here already),
# else 1 with each file that is not here named with its reason. Scripted
# YMODEM offers (ymodem_offers.py) carry the names and size fields no
# common sender makes; sz the ZMODEM ones.
set -uo pipefail
work=$(mktemp -d /tmp/tavzmd-exit-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
offers="/usr/bin/python3 $TAVZMD_INTEROP/ymodem_offers.py"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# case NAME EXIT PATTERN SETUP RECEIVE-OPTIONS SENDER: runs SETUP in a fresh
# in/, then the receive there against SENDER; the exit status must be EXIT
# and the log must hold a line matching PATTERN (an extended regexp).
case_() {
  local name=$1 want=$2 pattern=$3 setup=$4 options=$5 sender=$6
  rm -rf in && mkdir in
  (cd in && eval "$setup")
  (cd in && setsid "$TAVZMD_TOOLS/pair_run" --timeout 30 \
    "$TAVZMD receive --progress none $options 2>../$name.log; echo \$? >../$name.rc" \
    "$sender" </dev/null >/dev/null 2>"$name.pair")
  local got
  got=$(cat "$name.rc" 2>/dev/null || echo none)
  [ "$got" = "$want" ] || fail "$name: exit $got, not $want: $(cat "$name.log")"
  grep -Eq -- "$pattern" "$name.log" || fail "$name: no line like '$pattern' in: $(cat "$name.log")"
}

y="-p ymodem"
# name exit pattern setup options sender
case_ received 0 '^tavzmd: completed: 1 file' '' "$y" "$offers a:3000:3000"
case_ chosen_skip 0 'completed: 0 files.*1 skipped' 'echo old >a' "$y --on-exists skip" \
  "$offers a:3000:3000"
case_ unsafe_name 1 '^tavzmd: \.\.: not received: not a safe file name$' '' "$y" \
  "$offers ..:10:10 b:10:10"
case_ size_minus_one 1 '^tavzmd: a: not received: its size cannot be read$' '' "$y" \
  "$offers a:-1:10"
case_ four_gib 1 '^tavzmd: a: not received: 4 GiB or more' '' "$y" "$offers a:4294967296:0"
case_ local_longer 1 '^tavzmd: a: not received: the file here is longer' \
  'head -c 5000 /dev/zero >a' "$y --on-exists resume" "$offers a:3000:3000"
case_ not_asked 1 '^tavzmd: a: not received: it exists here, and there was no terminal to ask' \
  'echo old >a' "$y" "$offers a:3000:3000"
[ "$(cat in/a)" = old ] || fail "not_asked: the existing file changed"
# An unreadable size is an unknown one: the data is kept whole, as with none.
for field in abc 0x7d0 '   ' ''; do
  case_ size_unread 0 '^tavzmd: completed: 1 file' '' "$y" "$offers 'a:$field:2000'"
  [ "$(stat -c %s in/a)" = 2048 ] || fail "size field '$field': $(stat -c %s in/a) bytes kept"
done
# A file that ends short of its size is not complete; its bytes are kept in
# its partial file, and nothing stands under its name.
case_ short 1 '^tavzmd: a: not received: incomplete: it ended before its announced size' '' "$y" \
  "$offers a:3000:2000"
[ "$(2>/dev/null stat -c %s in/a.part)" = 2048 ] || fail "short: the bytes received are not kept"
[ ! -e in/a ] || fail "short: an incomplete file stands under its name"
# A name that cannot be created here is passed over with its reason, said
# once, and the batch goes on.
case_ uncreatable_y 1 '^tavzmd: a: not received: cannot be written here' \
  'ln -s /nonexistent/x a' "$y --on-exists skip" "$offers a:10:10 b:3000:3000"
[ "$(stat -c %s in/b 2>/dev/null)" = 3000 ] || fail "uncreatable_y: the next file did not arrive"
[ "$(grep -c 'could not be created' uncreatable_y.log)" -le 1 ] ||
  fail "uncreatable_y: said more than once: $(cat uncreatable_y.log)"
head -c 3000 /dev/urandom >a
head -c 3000 /dev/urandom >b
case_ uncreatable_z 1 '^tavzmd: a: not received: cannot be written here' \
  'ln -s /nonexistent/x a' "--on-exists skip" "sz -q ../a ../b"
cmp -s b in/b || fail "uncreatable_z: the next file did not arrive"
[ "$(grep -c 'could not be created' uncreatable_z.log)" -le 1 ] ||
  fail "uncreatable_z: said more than once: $(cat uncreatable_z.log)"
# ZMODEM: the same classes through sz.
case_ z_received 0 '^tavzmd: completed: 2 files' '' "" "sz -q ../a ../b"
case_ z_identical 0 'completed: 0 files.*1 skipped' 'cp ../a a' "--on-exists resume" "sz -q ../a"
case_ z_longer 1 '^tavzmd: a: not received: the file here is longer' \
  'cat ../a ../b >a' "--on-exists resume" "sz -q ../a"

# Under a file-size limit the failed write is a file error with its reason,
# not a death by SIGXFSZ without a summary.
head -c 100000 /dev/urandom >big
for p in "-p ymodem" "-p zmodem"; do
  rm -rf in && mkdir in
  (cd in && "$TAVZMD_TOOLS/pair_run" --timeout 30 \
    "ulimit -f 20; $TAVZMD receive --progress none $p 2>../limit.log; echo \$? >../limit.rc" \
    "$([ "$p" = "-p ymodem" ] && echo sb || echo sz) -q ../big" </dev/null >/dev/null 2>&1)
  [ "$(cat limit.rc)" = 1 ] || fail "file-size limit ($p): exit $(cat limit.rc): $(cat limit.log)"
  grep -q '^tavzmd: file error: big: File too large' limit.log ||
    fail "file-size limit ($p): $(cat limit.log)"
done

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
