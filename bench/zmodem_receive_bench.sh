#!/usr/bin/env bash
# Receive throughput: lrzsz's sz sending one 50 MB file to `tavzmd receive`,
# against the same sz sending it to lrzsz's rz, each over a socketpair
# (socat joins the two commands' stdio with one). Prints both rates and
# their ratio; checks that both copies are byte for byte the original.
#   usage: bench/zmodem_receive_bench.sh [path/to/tavzmd] [megabytes]
set -euo pipefail

tavzmd=$(realpath "${1:-${TAVZMD:-build/cli/tavzmd}}")
megabytes=${2:-50}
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

ours=$(run "$work/ours" "$tavzmd receive -p zmodem -l - -q")
theirs=$(run "$work/theirs" "rz -q -y")

cmp "$work/src/big.bin" "$work/ours/big.bin"
cmp "$work/src/big.bin" "$work/theirs/big.bin"

rate() { echo "$bytes / $1 / 1000000" | bc -l; }
printf 'sz -> tavzmd receive: %8.2f MB/s (%.2f s)\n' "$(rate "$ours")" "$ours"
printf 'sz -> rz:             %8.2f MB/s (%.2f s)\n' "$(rate "$theirs")" "$theirs"
printf 'ratio tavzmd/rz:      %8.2f\n' "$(echo "$theirs / $ours" | bc -l)"
