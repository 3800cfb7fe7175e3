#!/usr/bin/env bash
# XMODEM-1K throughput, tavzmd against tavzmd and lrzsz's sx -k against rx,
# a random file over a socketpair, each run timed as a whole process pair
# (start-up and the final handshake included). Run by hand:
#
#   bench/xmodem_throughput.sh [BUILD_DIR] [ROUNDS] [MEGABYTES]
#
# (defaults: build, 1 round, 4 MB; the arguments of every bench here). Each
# rate is the median of ROUNDS rounds that take the two pairs in turn.
# Needs tavzmd and tests/tools/pair_run built in BUILD_DIR, and lrzsz.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tavzmd=$build/cli/tavzmd
pair_run=$build/tests/tools/pair_run
rounds=${2:-1}
# Four megabytes: long enough that start-up is a small part of the time.
megabytes=${3:-4}
size=$((megabytes * 1024 * 1024))

work=$(mktemp -d /tmp/tavzmd-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c "$size" /dev/urandom > original

# timed NAME SENDER RECEIVER: prints the rate in bytes/s after checking the file.
timed() {
  local name=$1 sender=$2 receiver=$3
  rm -f received
  local start end
  start=$(date +%s.%N)
  "$pair_run" --timeout 300 "$sender" "$receiver" 2>/dev/null
  end=$(date +%s.%N)
  cmp -s -n "$size" original received || { echo "$name: received file differs" >&2; exit 1; }
  awk -v s="$start" -v e="$end" -v n="$size" 'BEGIN { printf "%.0f\n", n / (e - s) }'
}

# median FILE: the median of the numbers in FILE, one a line.
median() { sort -g "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

for _ in $(seq "$rounds"); do
  timed tavzmd "$tavzmd send -q -p xmodem-1k original" "$tavzmd receive -q -p xmodem-1k received" >>ours.rates
  timed lrzsz "sx -q -k original 2>/dev/null" "rx -q -c received 2>/dev/null" >>theirs.rates
done
ours=$(median ours.rates)
theirs=$(median theirs.rates)
awk -v o="$ours" -v t="$theirs" 'BEGIN {
  printf "tavzmd -> tavzmd  XMODEM-1K: %12.0f bytes/s\n", o
  printf "sx -k  -> rx -c   XMODEM-1K: %12.0f bytes/s\n", t
  printf "ratio (tavzmd / lrzsz):       %12.1f\n", o / t
}'
