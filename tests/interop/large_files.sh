#!/usr/bin/env bash
# Files past 2 GiB over ZMODEM, run on its own (it writes 9 GiB to the disk,
# so it is not part of the default test run):
#   TAVZMD=build/cli/tavzmd tests/interop/large_files.sh [WORKDIR]
# A sparse 3 GiB file with a pattern written at several offsets goes
# tavzmd -> tavzmd, tavzmd -> rz and sz -> tavzmd; each received file is
# compared byte for byte. A file of 4 GiB is refused before anything is sent.
set -u

: "${TAVZMD:?TAVZMD must name the tavzmd binary}"
TAVZMD=$(cd "$(dirname "$TAVZMD")" && pwd)/$(basename "$TAVZMD")
base=${1:-/tmp}
limit=900

work=$(mktemp -d "$base/tavzmd-large-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/out"

passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok: $*"; }
bad() { failed=$((failed + 1)); echo "FAILED: $*"; }

# 3 GiB with 64 KiB of random data at the start, on both sides of 2 GiB
# (where signed 32-bit positions end) and at the end.
big=$work/src/big.bin
truncate -s 3G "$big"
head -c 65536 /dev/urandom >"$work/pattern"
for at in 0 2147418112 2147483648 3221159936; do
  dd if="$work/pattern" of="$big" bs=65536 seek=$((at / 65536)) conv=notrunc status=none
done

# run_pair LABEL SENDER RECEIVER: both in their own directories, joined by
# two FIFOs; sets rc_send and rc_recv.
run_pair() {
  local label=$1 sender=$2 receiver=$3
  rm -f "$work/a" "$work/b" "$work/rc"
  mkfifo "$work/a" "$work/b"
  (cd "$work/src" && exec timeout "$limit" bash -c "$sender") <"$work/a" >"$work/b" \
    2>"$work/$label.send.log" &
  local ps=$!
  {
    (cd "$work/out" && timeout "$limit" bash -c "$receiver") 2>"$work/$label.recv.log"
    echo $? >"$work/rc"
    cat >/dev/null
  } >"$work/a" <"$work/b" &
  wait "$ps"
  rc_send=$?
  wait
  rc_recv=$(cat "$work/rc" 2>/dev/null || echo missing)
}

check() {
  local label=$1
  if [ "$rc_send" = 0 ] && [ "$rc_recv" = 0 ] && cmp -s "$work/out/big.bin" "$big"; then
    ok "$label: 3 GiB identical, both ended with 0"
  else
    bad "$label: sender $rc_send, receiver $rc_recv"
    sed 's/^/  send: /' "$work/$label.send.log"
    sed 's/^/  recv: /' "$work/$label.recv.log"
  fi
  rm -f "$work/out/big.bin"
}

run_pair tavzmd "'$TAVZMD' send --progress none big.bin" \
  "'$TAVZMD' receive --progress none --idle-timeout 0"
check "tavzmd -> tavzmd"
run_pair rz "'$TAVZMD' send --progress none big.bin" "rz -q"
check "tavzmd -> rz"
run_pair sz "sz -q big.bin" "'$TAVZMD' receive --progress none --idle-timeout 0"
check "sz -> tavzmd"

truncate -s 4G "$work/src/huge.bin"
if out=$("$TAVZMD" send --progress none "$work/src/huge.bin" 2>&1 </dev/null >/dev/null); then
  bad "4 GiB: the send started"
elif echo "$out" | grep -q 'too large (4 GiB or more'; then
  ok "4 GiB: refused: $out"
else
  bad "4 GiB: $out"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
