#!/usr/bin/env bash
# Receive throughput: lrzsz's sz sending one 50 MB file to `tavzmd receive`,
# against the same sz sending it to lrzsz's rz, each over a socketpair
# (socat joins the two commands' stdio with one). Prints both rates and
# their ratio; checks that both copies are byte for byte the original.
# Each figure is the median of ROUNDS rounds that take the two in turn.
#
#   bench/zmodem_receive_bench.sh [BUILD_DIR] [ROUNDS] [MEGABYTES]
#
# (defaults: build, 1 round, 50 MB; the arguments of every bench here).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-1}
megabytes=${3:-50}
tavzmd=$build/cli/tavzmd
work=$(mktemp -d /tmp/tavzmd-zrbench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/ours" "$work/theirs"
head -c $((megabytes * 1000 * 1000)) /dev/urandom >"$work/src/big.bin"
bytes=$(stat -c %s "$work/src/big.bin")

now() { date +%s.%N; }

# run DIR RECEIVER-COMMAND: seconds taken, on stdout; both run in DIR.
run() {
  local start end
  start=$(now)
  (cd "$1" && socat -t 10 EXEC:"sz -q $work/src/big.bin" EXEC:"$2") 2>"$1.log"
  end=$(now)
  echo "$end - $start" | bc -l
}

# median FILE: the median of the numbers in FILE, one a line.
median() { sort -g "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

for _ in $(seq "$rounds"); do
  rm -f "$work/ours/big.bin" "$work/theirs/big.bin"
  run "$work/ours" "$tavzmd receive -p zmodem -l - -q" >>"$work/ours.times"
  run "$work/theirs" "rz -q -y" >>"$work/theirs.times"
  cmp "$work/src/big.bin" "$work/ours/big.bin"
  cmp "$work/src/big.bin" "$work/theirs/big.bin"
done
ours=$(median "$work/ours.times")
theirs=$(median "$work/theirs.times")

rate() { echo "$bytes / $1 / 1000000" | bc -l; }
printf 'sz -> tavzmd receive: %8.2f MB/s (%.2f s)\n' "$(rate "$ours")" "$ours"
printf 'sz -> rz:             %8.2f MB/s (%.2f s)\n' "$(rate "$theirs")" "$theirs"
printf 'ratio tavzmd/rz:      %8.2f\n' "$(echo "$theirs / $ours" | bc -l)"
