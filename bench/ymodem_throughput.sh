#!/usr/bin/env bash
# YMODEM throughput of whole processes: a random file over a
# socketpair, tavzmd->tavzmd, tavzmd->rb, sb->tavzmd and sb->rb, YMODEM
# (1K blocks: sb -k) and YMODEM-g (`-p ymodem-g` on our receive; lrzsz's
# rb cannot ask for it, its sb streams when asked), our ZMODEM beside them
# for scale, with the rates and their ratios to sb->rb. Then on a serial
# line, 115200 baud with 2 ms latency each way through tests/tools/line_relay:
# tavzmd->tavzmd YMODEM and, for comparison, sb -k->rb, as shares of the
# line's 11520 bytes/s. Run by hand, never by the tests:
#
#   bench/ymodem_throughput.sh [BUILD_DIR] [ROUNDS] [MEGABYTES]
#
# (defaults: build, 3 rounds, 4 MB; the fastest pairs move 4 MB in a few
# hundredths of a second, so take 50 MB or more to compare them closely.)
# Needs tavzmd and tests/tools/{pair_run,line_relay} built in BUILD_DIR
# (a Release build for figures worth quoting), and lrzsz. Each socketpair
# figure is the median of ROUNDS rounds that take the pairs in turn, so a
# slow moment of the machine lands on all of them alike; a pair's time runs
# from the start of both processes to the end of both. rb pauses about a
# second before it answers each EOT and another before it asks for the next
# file, so its whole-run rates are mostly those pauses: the "net" column
# takes off each pair's time for an empty file (start-up, block 0, the
# end of the batch), leaving the rate of the data itself. The socketpair
# rounds take some 15 s each, the line rows about a minute.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-3}
megabytes=${3:-4}
tavzmd=$build/cli/tavzmd
pair_run=$build/tests/tools/pair_run
relay=$build/tests/tools/line_relay
size=$((megabytes * 1024 * 1024))
# On the line a quarter of a megabyte (some 23 s at 11520 bytes/s) keeps the
# start and the end of the batch under a percent of the time.
line_size=$((256 * 1024))
line_rate=115200

work=$(mktemp -d /tmp/tavzmd-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c "$size" /dev/urandom >data.bin
head -c "$line_size" /dev/urandom >line.bin
: >empty.bin

send_y="$tavzmd send -q -p ymodem -l -"
recv_y="$tavzmd receive -q -p ymodem -l - -d out"
recv_g="$tavzmd receive -q -p ymodem-g -l - -d out"
names=("sb -k->rb" "tavzmd->tavzmd" "tavzmd->rb" "sb -k->tavzmd" "tavzmd->tavzmd G" "sb -k->tavzmd G"
  "tavzmd ZMODEM")
declare -A protocol=(["sb -k->rb"]=YMODEM ["tavzmd->tavzmd"]=YMODEM ["tavzmd->rb"]=YMODEM
  ["sb -k->tavzmd"]=YMODEM ["tavzmd->tavzmd G"]=YMODEM-g ["sb -k->tavzmd G"]=YMODEM-g
  ["tavzmd ZMODEM"]=ZMODEM)
declare -A sender=(["sb -k->rb"]="sb -k -q" ["tavzmd->tavzmd"]="$send_y" ["tavzmd->rb"]="$send_y"
  ["sb -k->tavzmd"]="sb -k -q" ["tavzmd->tavzmd G"]="$send_y" ["sb -k->tavzmd G"]="sb -k -q"
  ["tavzmd ZMODEM"]="$tavzmd send -q -p zmodem -l -")
declare -A receiver=(["sb -k->rb"]="cd out && rb -q" ["tavzmd->tavzmd"]="$recv_y"
  ["tavzmd->rb"]="cd out && rb -q" ["sb -k->tavzmd"]="$recv_y" ["tavzmd->tavzmd G"]="$recv_g"
  ["sb -k->tavzmd G"]="$recv_g" ["tavzmd ZMODEM"]="$tavzmd receive -q -p zmodem -l - -d out")

# seconds NAME FILE: one transfer of FILE by the pair NAME, checked; prints
# its wall time in seconds.
seconds() {
  local name=$1 file=$2 start end
  rm -rf out && mkdir out
  start=$(date +%s.%N)
  "$pair_run" --timeout 300 "${sender[$name]} $file 2>/dev/null" "${receiver[$name]} 2>/dev/null" 2>/dev/null || {
    echo "$name: the transfer of $file failed" >&2
    exit 1
  }
  end=$(date +%s.%N)
  cmp -s "$file" "out/$file" || {
    echo "$name: the received $file differs" >&2
    exit 1
  }
  echo "$end - $start" | bc -l
}

for _ in $(seq "$rounds"); do
  for name in "${names[@]}"; do
    echo "$(seconds "$name" data.bin) $(seconds "$name" empty.bin)" >>"${name// /_}.runs"
  done
done

median() {  # COLUMN FILE
  cut -d' ' -f"$1" "$2" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

declare -A rate net
echo "$size bytes over a socketpair, medians of $rounds rounds"
printf '%-17s %-9s %7s %9s %9s %11s %11s\n' pair protocol wall empty rate "net rate" "x sb -k->rb"
for name in "${names[@]}"; do
  runs="${name// /_}.runs"
  wall=$(median 1 "$runs") empty=$(median 2 "$runs")
  rate[$name]=$(echo "$size / $wall / 1000000" | bc -l)
  net[$name]=$(echo "$size / ($wall - $empty) / 1000000" | bc -l)
  printf '%-17s %-9s %6.3fs %8.3fs %5.2f MB/s %5.2f MB/s %5.1f / %5.1f\n' "$name" "${protocol[$name]}" "$wall" \
    "$empty" "${rate[$name]}" "${net[$name]}" "$(echo "${rate[$name]} / ${rate["sb -k->rb"]}" | bc -l)" \
    "$(echo "${net[$name]} / ${net["sb -k->rb"]}" | bc -l)"
done
printf 'YMODEM-g tavzmd->tavzmd / ZMODEM tavzmd->tavzmd: %.2f (net %.2f)\n' \
  "$(echo "${rate["tavzmd->tavzmd G"]} / ${rate["tavzmd ZMODEM"]}" | bc -l)" \
  "$(echo "${net["tavzmd->tavzmd G"]} / ${net["tavzmd ZMODEM"]}" | bc -l)"

# The line: the relay paces both directions at the baud rate (10 bits a
# byte) and delays each byte 2 ms, as a USB serial adapter's round trip
# does. sb -k->rb on the same line shows what the relay leaves for a sender
# that waits for each ACK; its "net" share takes off rb's pauses as above.

# line_seconds NAME FILE: one transfer of FILE by the pair NAME on the line, checked.
line_seconds() {
  local name=$1 file=$2 start end
  rm -rf out && mkdir out
  start=$(date +%s.%N)
  "$relay" --rate "$line_rate" --latency 2 --timeout 300 -- "${sender[$name]} $file 2>/dev/null" \
    "${receiver[$name]} 2>/dev/null" 2>/dev/null || {
    echo "line, $name: the transfer of $file failed" >&2
    exit 1
  }
  end=$(date +%s.%N)
  cmp -s "$file" "out/$file" || {
    echo "line, $name: the received $file differs" >&2
    exit 1
  }
  echo "$end - $start" | bc -l
}

echo "$line_size bytes at $line_rate baud, 2 ms latency each way, as a share of $((line_rate / 10)) bytes/s"
for name in "tavzmd->tavzmd" "sb -k->rb"; do
  wall=$(line_seconds "$name" line.bin)
  empty=$(line_seconds "$name" empty.bin)
  awk -v name="$name" -v wall="$wall" -v empty="$empty" -v n="$line_size" -v line=$((line_rate / 10)) 'BEGIN {
    printf "%-17s YMODEM    %6.2fs %8.2fs %6.0f bytes/s  %.3f of the line rate (net %.3f)\n",
      name, wall, empty, n / wall, n / wall / line, n / (wall - empty) / line
  }'
done
