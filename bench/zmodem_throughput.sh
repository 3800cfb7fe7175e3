#!/usr/bin/env bash
# ZMODEM throughput of whole processes: a 50 MB random file over a
# socketpair, tavzmd->tavzmd, tavzmd->rz, sz->tavzmd and sz->rz, each side
# timed by /usr/bin/time (wall, user and system seconds, peak memory), with
# the rates and their ratios to sz->rz. Run by hand, never by the tests:
#
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVZMD_WERROR=OFF
#   cmake --build build-release --target tavzmd_cli
#   bench/zmodem_throughput.sh [BUILD_DIR] [ROUNDS] [MEGABYTES]
#
# (defaults: build, 5 rounds, 50 MB; the arguments of every bench here).
#
# A pair's time is the longer of its two processes' walls; each figure is
# the median of ROUNDS (default 5) rounds that take the pairs in turn, so a
# slow moment of the machine lands on all of them alike. With two cores or
# more each side runs on a core of its own. tavzmd runs with its defaults,
# CRC-32 where the peer can, as lrzsz does; the row "sz -o->rz" is lrzsz
# with the 16-bit CRC on both ends, the format of `tavzmd --crc16`, and
# "tavzmd --crc16" is tavzmd->tavzmd in that format.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rounds=${2:-5}
megabytes=${3:-50}
tavzmd=$build/cli/tavzmd
pair=(/usr/bin/python3 "$here/tests/interop/zmodem_send_pair.py" --timeout 600)
pin_send="" pin_recv=""
if [ "$(nproc)" -ge 2 ] && command -v taskset >/dev/null; then
  pin_send="taskset -c 0" pin_recv="taskset -c 1"
fi

work=$(mktemp -d /tmp/tavzmd-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
head -c $((megabytes * 1000000)) /dev/urandom >"$work/data.bin"
bytes=$(stat -c %s "$work/data.bin")

timed() {  # LABEL PIN COMMAND: the command under /usr/bin/time, into LABEL.time
  echo "$2 /usr/bin/time -f '%e %U %S %M' -o $work/$1.time $3"
}

send_t="$tavzmd send -p zmodem -q -l - $work/data.bin"
recv_t="$tavzmd receive -p zmodem -q -l - -d $work/out"
names=("sz->rz" "sz -o->rz" "tavzmd->tavzmd" "tavzmd --crc16" "tavzmd->rz" "sz->tavzmd")
declare -A sender=(["sz->rz"]="sz -q $work/data.bin" ["sz -o->rz"]="sz -o -q $work/data.bin"
  ["tavzmd->tavzmd"]="$send_t" ["tavzmd --crc16"]="$send_t --crc16" ["tavzmd->rz"]="$send_t"
  ["sz->tavzmd"]="sz -q $work/data.bin")
declare -A receiver=(["sz->rz"]="rz -q" ["sz -o->rz"]="rz -q"
  ["tavzmd->tavzmd"]="$recv_t" ["tavzmd --crc16"]="$recv_t --crc16" ["tavzmd->rz"]="rz -q"
  ["sz->tavzmd"]="$recv_t")

run() {  # NAME: one transfer, its figures appended to NAME's results
  local name=$1
  rm -rf "$work/out" && mkdir -p "$work/out"
  "${pair[@]}" socket "$(timed send "$pin_send" "${sender[$name]}")" \
    "cd $work/out && $(timed recv "$pin_recv" "${receiver[$name]}")" >/dev/null 2>&1 || {
    echo "$name: the transfer failed"
    return 1
  }
  cmp -s "$work/data.bin" "$work/out/data.bin" || {
    echo "$name: the received file differs"
    return 1
  }
  echo "$(cat "$work/send.time") $(cat "$work/recv.time")" >>"$work/${name// /_}.runs"
}

for _ in $(seq "$rounds"); do
  for name in "${names[@]}"; do run "$name"; done
done

median() {  # COLUMN FILE
  cut -d' ' -f"$1" "$2" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

declare -A rate
echo "ZMODEM, $bytes bytes over a socketpair, medians of $rounds rounds"
for name in "${names[@]}"; do
  runs="$work/${name// /_}.runs"
  awk '{print ($1 > $5) ? $1 : $5}' "$runs" >"$runs.wall"
  wall=$(median 1 "$runs.wall")
  rate[$name]=$(echo "$bytes / $wall / 1000000" | bc -l)
  printf '%-16s %6.2f s %8.2f MB/s | send: user %5.2f sys %5.2f peak %6d KB | receive: user %5.2f sys %5.2f peak %6d KB\n' \
    "$name" "$wall" "${rate[$name]}" "$(median 2 "$runs")" "$(median 3 "$runs")" "$(median 4 "$runs")" \
    "$(median 6 "$runs")" "$(median 7 "$runs")" "$(median 8 "$runs")"
done

for name in "tavzmd->tavzmd" "tavzmd --crc16" "tavzmd->rz" "sz->tavzmd"; do
  printf '%-16s %5.2f x sz->rz  %5.2f x sz -o->rz\n' "$name" \
    "$(echo "${rate[$name]} / ${rate["sz->rz"]}" | bc -l)" "$(echo "${rate[$name]} / ${rate["sz -o->rz"]}" | bc -l)"
done
