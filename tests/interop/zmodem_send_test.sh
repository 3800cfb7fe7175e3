#!/usr/bin/env bash
# ZMODEM send interoperability: `tavzmd send -p zmodem` to lrzsz's rz (plain,
# -e asking for every control byte escaped, over an existing file with -y
# and -r), to zmodem.js as a receiver, to
# `tavzmd receive` over a pty, and to lrzsz's rx -c and rx, which answer like
# XMODEM receivers, so that the hand-over to XMODEM (CRC and checksum) meets
# a real peer; and batches of several files in one session. Every received file is compared byte for byte (after an
# XMODEM transfer: the original, then only 0x1A fill to the block); both
# processes must exit 0 within the time limit.
#
# Needs TAVZMD (the CLI) and TAVZMD_INTEROP (this folder); run by ctest.
set -uo pipefail

: "${TAVZMD:?the tavzmd binary}"
: "${TAVZMD_INTEROP:?the interop folder}"
pair=(/usr/bin/python3 "$TAVZMD_INTEROP/zmodem_send_pair.py" --timeout 60)
export NODE_PATH="$TAVZMD_INTEROP/node_modules"

work=$(mktemp -d /tmp/tavzmd-zsend-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"

# The files: the block edges, a large random one, and one made only of the
# bytes the escape rule touches (or that a line might eat).
make_files() {
  local f="$work/files"
  : >"$f/empty.bin"
  printf 'x' >"$f/one.bin"
  head -c 1023 /dev/urandom >"$f/k1023.bin"
  head -c 1024 /dev/urandom >"$f/k1024.bin"
  head -c 1025 /dev/urandom >"$f/k1025.bin"
  head -c 5000000 /dev/urandom >"$f/random5m.bin"
  /usr/bin/python3 -c '
import random, sys
random.seed(5)
sys.stdout.buffer.write(bytes(random.choice(b"\x18\x10\x11\x13\x7f\xff") for _ in range(20000)))
' >"$f/escapes.bin"
}
make_files
all_files=(empty.bin one.bin k1023.bin k1024.bin k1025.bin random5m.bin escapes.bin)

passed=0
failed=0
check() {  # name, status
  if [ "$2" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $1"
  fi
}

fresh() {  # a new, empty receive directory
  rm -rf "$work/out"
  mkdir -p "$work/out"
}

send_cmd() { echo "$TAVZMD send -p zmodem -q -l - $work/files/$1"; }

# Byte-identical after ZMODEM.
same() { cmp -s "$work/files/$1" "$work/out/$1"; }

# After XMODEM: the original, then nothing but 0x1A up to the block size.
same_padded() {
  /usr/bin/python3 - "$work/files/$1" "$work/out/$1" <<'PY'
import sys
a = open(sys.argv[1], "rb").read()
b = open(sys.argv[2], "rb").read()
ok = b[:len(a)] == a and set(b[len(a):]) <= {0x1A} and len(b) % 128 == 0 and len(b) - len(a) < 1024
sys.exit(0 if ok else 1)
PY
}

# run NAME KIND RECEIVER-COMMAND FILE COMPARE
run() {
  local name=$1 kind=$2 receiver=$3 file=$4 compare=$5 st
  local t0=$SECONDS
  "${pair[@]}" "$kind" "$(send_cmd "$file")" "$receiver" >"$work/pair.log" 2>&1
  st=$?
  if [ $st -ne 0 ]; then
    sed 's/^/    /' "$work/pair.log" | tail -5
  elif ! $compare "$file"; then
    echo "    $file differs"
    st=1
  fi
  [ $((SECONDS - t0)) -gt 3 ] && echo "    slow: $name $file $((SECONDS - t0)) s"
  check "$name $file" $st
}

for f in "${all_files[@]}"; do
  fresh; run "rz" socket "cd $work/out && rz -q" "$f" same
  fresh; run "rz -e" socket "cd $work/out && rz -q -e" "$f" same
  fresh; run "zmodem.js" socket "node $TAVZMD_INTEROP/zmodemjs_receiver.js $work/out" "$f" same
  fresh; run "tavzmd pty" pty "$TAVZMD receive -p zmodem -q -l {pty} -d $work/out" "$f" same
done

# Over an existing file: rz's own overwrite, and its resume from a prefix
# (where rz asks for the file's CRC first).
for f in k1025.bin random5m.bin escapes.bin; do
  fresh; head -c 700 /dev/urandom >"$work/out/$f"
  run "rz -y over an existing file" socket "cd $work/out && rz -q -y" "$f" same
  fresh; head -c 777 "$work/files/$f" >"$work/out/$f"
  run "rz -r from a prefix" socket "cd $work/out && rz -q -r" "$f" same
done

# XMODEM receivers: the ZMODEM send hands over to XMODEM CRC or checksum.
for f in one.bin k1025.bin escapes.bin; do
  fresh; run "rx -c (hand-over to CRC)" socket "cd $work/out && rx -q -c $f" "$f" same_padded
  fresh; run "rx (hand-over to checksum)" socket "cd $work/out && rx -q $f" "$f" same_padded
done

# Batches: `tavzmd send a b c` in one session, to rz, to ourselves and to
# zmodem.js; rz without -y skips a file it has, and the others still come.
batch=(empty.bin k1025.bin random5m.bin escapes.bin)
batch_paths=""
for f in "${batch[@]}"; do batch_paths="$batch_paths $work/files/$f"; done
# The files' modification times, set apart from now so that a copy that
# did not take them shows.
for f in "${batch[@]}"; do touch -d '2001-09-09 01:46:40 UTC' "$work/files/$f"; done
# run_batch NAME RECEIVER-COMMAND [KEPT] [TIMES]: KEPT is a file rz must
# leave alone; with TIMES the received files must have the senders' times.
run_batch() {
  local name=$1 receiver=$2 kept=${3:-} times=${4:-} st f
  "${pair[@]}" socket "$TAVZMD send -q -l - ${send_extra:-} $batch_paths" "$receiver" \
    >"$work/pair.log" 2>&1
  st=$?
  [ $st -ne 0 ] && sed 's/^/    /' "$work/pair.log" | tail -5
  for f in "${batch[@]}"; do
    if [ "$f" = "$kept" ]; then
      cmp -s "$work/out/$f" "$work/kept" || { echo "    $f was replaced"; st=1; }
    elif ! same "$f"; then
      echo "    $f differs"
      st=1
    elif [ -n "$times" ] && [ "$(stat -c %Y "$work/out/$f")" != "$(stat -c %Y "$work/files/$f")" ]; then
      echo "    $f: modification time not kept"
      st=1
    fi
  done
  check "batch: $name" $st
}
fresh; run_batch "rz" "cd $work/out && rz -q" "" times
fresh; run_batch "tavzmd" "$TAVZMD receive -q -l - -d $work/out" "" times
fresh; run_batch "zmodem.js" "node $TAVZMD_INTEROP/zmodemjs_receiver.js $work/out"
fresh; printf 'kept\n' | tee "$work/kept" >"$work/out/k1025.bin"
run_batch "rz skips the file it has" "cd $work/out && rz -q" k1025.bin times
# --skip-missing: a FILE that is not there is named and left out.
fresh; send_extra="--skip-missing $work/files/absent.bin"
run_batch "--skip-missing" "cd $work/out && rz -q"
send_extra=""
grep -q 'absent.bin: No such file or directory (not sent)' "$work/pair.log"
check "batch: --skip-missing names the file it leaves out" $?
# ... and so do the summary's count and the lines after it, where the
# notice before the transfer has scrolled away behind the progress.
fresh
"${pair[@]}" socket "$TAVZMD send --progress plain -l - $work/files/one.bin $work/files/absent.bin \
  --skip-missing 2>$work/sent.log" "$TAVZMD receive -q -l - -d $work/out" >/dev/null 2>&1
grep -q '^tavzmd: completed: 1 file, .*, 1 not sent$' "$work/sent.log" &&
  tail -1 "$work/sent.log" | grep -q 'absent.bin: No such file or directory (not sent)$' && same one.bin
check "batch: --skip-missing names the file again after the summary" $?

echo "zmodem send: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
