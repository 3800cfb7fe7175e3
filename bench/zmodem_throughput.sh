#!/usr/bin/env bash
# ZMODEM throughput of whole processes: a 50 MB random file over a
# socketpair, tavzmd->tavzmd, tavzmd->rz, sz->tavzmd and sz->rz, each side
# timed by /usr/bin/time (wall, user and system seconds, peak memory), with
# the rates and their ratios to sz->rz. Run by hand, never by the tests:
#
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVZMD_WERROR=OFF
#   cmake --build build-release --target tavzmd_cli
#   bench/zmodem_throughput.sh build-release/cli/tavzmd [MEGABYTES]
set -euo pipefail

tavzmd=$(realpath "${1:?usage: zmodem_throughput.sh TAVZMD [MEGABYTES]}")
megabytes=${2:-50}
here=$(cd "$(dirname "$0")/.." && pwd)
pair=(/usr/bin/python3 "$here/tests/interop/zmodem_send_pair.py" --timeout 600)

work=$(mktemp -d /tmp/tavzmd-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
head -c $((megabytes * 1000000)) /dev/urandom >"$work/data.bin"
bytes=$(stat -c %s "$work/data.bin")

timed() {  # LABEL COMMAND: the command under /usr/bin/time, into LABEL.time
  echo "/usr/bin/time -f '%e %U %S %M' -o $work/$1.time $2"
}

declare -A rate
run() {  # NAME SENDER RECEIVER
  local name=$1
  rm -rf "$work/out" && mkdir -p "$work/out"
  local t0 t1
  t0=$(date +%s.%N)
  "${pair[@]}" socket "$(timed send "$2")" "cd $work/out && $(timed recv "$3")" >/dev/null 2>&1 || {
    echo "$name: the transfer failed"
    return 1
  }
  t1=$(date +%s.%N)
  cmp -s "$work/data.bin" "$work/out/data.bin" || {
    echo "$name: the received file differs"
    return 1
  }
  local wall
  wall=$(echo "$t1 - $t0" | bc -l)
  rate[$name]=$(echo "$bytes / $wall / 1000000" | bc -l)
  read -r sw su ss sm <"$work/send.time"
  read -r rw ru rs rm <"$work/recv.time"
  printf '%-16s %7.2f s %8.2f MB/s | send: wall %6.2f user %6.2f sys %6.2f peak %6d KB | receive: wall %6.2f user %6.2f sys %6.2f peak %6d KB\n' \
    "$name" "$wall" "${rate[$name]}" "$sw" "$su" "$ss" "$sm" "$rw" "$ru" "$rs" "$rm"
}

send_t="$tavzmd send -p zmodem -q -l - $work/data.bin"
recv_t="$tavzmd receive -p zmodem -q -l - -d $work/out"
echo "ZMODEM, $bytes bytes over a socketpair"
run "sz->rz" "sz -q $work/data.bin" "rz -q"
run "tavzmd->tavzmd" "$send_t" "$recv_t"
run "tavzmd->rz" "$send_t" "rz -q"
run "sz->tavzmd" "sz -q $work/data.bin" "$recv_t"

base=${rate["sz->rz"]}
for name in "tavzmd->tavzmd" "tavzmd->rz" "sz->tavzmd"; do
  printf '%-16s %5.2f x sz->rz\n' "$name" "$(echo "${rate[$name]} / $base" | bc -l)"
done
