#!/usr/bin/env bash
# Every throughput figure of the project in one run, side by side with
# lrzsz, each pair joined by socat over a socketpair as the other scripts
# here do, and timed as a whole process pair (wall clock, start-up and the
# final handshake included):
#
#   ZMODEM, MEGABYTES MB random, all processes on CPUS (default 2,3): sz->rz,
#     tavzmd->tavzmd, tavzmd->rz, sz->tavzmd;
#   the same unpinned, tavzmd->tavzmd against socat carrying cat to cat;
#   ZMODEM, 1,000 files of 1 KB, pinned: sz->rz and tavzmd->tavzmd;
#   XMODEM-1K, 4 MB, pinned: sx -k->rx -c and tavzmd->tavzmd;
#   peak memory of both tavzmd processes at 5 MB and at MEGABYTES MB;
#   115200 baud clean, 1e-5 and 1e-4 (bench/noisy_line.sh), as shares of
#     the line (file bytes over the time the line needs for them).
#
# Each timed figure is given as the minimum and the median of ROUNDS rounds
# (default 5) that take the pairs in turn, so a slow moment of the machine
# lands on all of them alike; ratios are of medians (and of minimums). The
# load (uptime) is printed before and after. Run by hand, never by tests:
#
#   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build            (tavzmd and tests/tools/line_relay)
#   bench/bench_all.sh [BUILD_DIR] [ROUNDS] [MEGABYTES]
#
# (defaults: build, 5 rounds, 50 MB; the arguments of every bench here).
# MEGABYTES sizes the ZMODEM file alone: the 1,000 files, the XMODEM file,
# the 5 MB memory row and the noisy line keep their sizes.
#
# CPUS=2,3 picks the cores of the pinned rows; NOISE=0 leaves out the noisy
# line (its runs take about four minutes, side by side).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-5}
megabytes=${3:-50}
big=$((megabytes * 1000000))
cpus=${CPUS:-2,3}
noise=${NOISE:-1}
tavzmd=$build/cli/tavzmd
for tool in "$tavzmd" sz rz sx rx socat taskset /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench_all: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tavzmd-benchall-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/many"
head -c "$big" /dev/urandom >"$work/src/big.bin"
head -c 5000000 /dev/urandom >"$work/src/mid.bin"
head -c $((4 * 1024 * 1024)) /dev/urandom >"$work/src/x.bin"
for i in $(seq -w 1 1000); do head -c 1024 /dev/urandom >"$work/src/many/f$i.bin"; done

echo "load before: $(uptime)"
echo "machine: $(nproc) cores; pinned rows on cores $cpus; $rounds rounds"

# rss NAME COMMAND: COMMAND under /usr/bin/time, its peak memory into NAME.rss
rss() { echo "/usr/bin/time -f %M -o $work/$1.rss $2"; }

# A pair: the sender runs in src (or src/many), the receiver in a fresh out.
declare -A snd rcv pin dir check
pair() {  # NAME PIN(1/0) SRCDIR CHECK SENDER RECEIVER
  pin[$1]=$2 dir[$1]=$3 check[$1]=$4 snd[$1]=$5 rcv[$1]=$6
}
zs="$tavzmd send -p zmodem -q -l -"
zr="$tavzmd receive -p zmodem -q -l - -d ."
pair "sz->rz" 1 src big.bin "sz -q big.bin" "rz -q"
pair "tavzmd->tavzmd" 1 src big.bin "$(rss zs "$zs big.bin")" "$(rss zr "$zr")"
pair "tavzmd->rz" 1 src big.bin "$zs big.bin" "rz -q"
pair "sz->tavzmd" 1 src big.bin "sz -q big.bin" "$zr"
pair "cat->cat" 0 src big.bin "cat big.bin" "cat >big.bin"
pair "tavzmd->tavzmd unpinned" 0 src big.bin "$zs big.bin" "$zr"
pair "1000 files sz->rz" 1 src/many many "sz -q f*.bin" "rz -q"
pair "1000 files tavzmd" 1 src/many many "$zs f*.bin" "$zr"
pair "sx -k->rx -c" 1 src x.bin "sx -q -k x.bin" "rx -q -c x.bin"
pair "XMODEM-1K tavzmd" 1 src x.bin "$tavzmd send -q -p xmodem-1k x.bin" \
  "$tavzmd receive -q -p xmodem-1k x.bin"
pair "5 MB tavzmd (memory)" 0 src mid.bin "$(rss zs5 "$zs mid.bin")" "$(rss zr5 "$zr")"
names=("sz->rz" "tavzmd->tavzmd" "tavzmd->rz" "sz->tavzmd" "cat->cat" "tavzmd->tavzmd unpinned"
  "1000 files sz->rz" "1000 files tavzmd" "sx -k->rx -c" "XMODEM-1K tavzmd")

run() {  # NAME: one transfer; its seconds appended to NAME's runs
  local name=$1 out="$work/out" start end taskset=""
  rm -rf "$out" && mkdir -p "$out"
  [ "${pin[$name]}" = 1 ] && taskset="taskset -c $cpus"
  start=$(date +%s.%N)
  (cd "$work/${dir[$name]}" && $taskset socat SYSTEM:"${snd[$name]}" \
    SYSTEM:"cd $out && exec ${rcv[$name]}") 2>/dev/null || {
    echo "$name: the transfer failed" >&2
    return 1
  }
  end=$(date +%s.%N)
  if [ "${check[$name]}" = many ]; then
    diff -rq "$work/src/many" "$out" >/dev/null || { echo "$name: the files differ" >&2; return 1; }
  else
    cmp -s "$work/src/${check[$name]}" "$out/${check[$name]}" ||
      { echo "$name: the file differs" >&2; return 1; }
  fi
  echo "$end - $start" | bc -l >>"$work/${name//[ >]/_}.runs"
}

for _ in $(seq "$rounds"); do
  for name in "${names[@]}"; do run "$name"; done
done
run "5 MB tavzmd (memory)"

stat() {  # NAME min|median: seconds
  sort -g "$work/${1//[ >]/_}.runs" | awk -v what="$2" '{ v[NR] = $1 }
    END { if (what == "min") print v[1]; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() {  # OURS THEIRS: how many times faster OURS is, by medians and by minimums
  awk -v a="$(stat "$1" median)" -v b="$(stat "$2" median)" -v c="$(stat "$1" min)" \
    -v d="$(stat "$2" min)" 'BEGIN { printf "%5.2fx (min %5.2fx)", b / a, d / c }'
}
rate() {  # NAME BYTES: MB/s at the median and at the minimum
  awk -v m="$(stat "$1" median)" -v n="$(stat "$1" min)" -v b="$2" \
    'BEGIN { printf "median %7.3f s %8.1f MB/s | min %7.3f s %8.1f MB/s", m, b / m / 1e6, n, b / n / 1e6 }'
}

echo
echo "== pair times ($rounds rounds)"
for name in "${names[@]}"; do
  case $name in
    1000*) bytes=1024000 ;; sx* | XMODEM*) bytes=4194304 ;; *) bytes=$big ;;
  esac
  printf '%-26s %s\n' "$name" "$(rate "$name" $bytes)"
done
echo
echo "== the table"
printf '%-58s %s\n' "ZMODEM $megabytes MB tavzmd->tavzmd vs sz->rz, pinned $cpus" "$(ratio "tavzmd->tavzmd" "sz->rz")"
printf '%-58s %s\n' "same, unpinned, as a share of socat cat->cat" \
  "$(awk -v a="$(stat "tavzmd->tavzmd unpinned" median)" -v b="$(stat "cat->cat" median)" \
    -v c="$(stat "tavzmd->tavzmd unpinned" min)" -v d="$(stat "cat->cat" min)" \
    'BEGIN { printf "%5.2f (min %5.2f)", b / a, d / c }')"
printf '%-58s %s\n' "tavzmd->rz vs sz->rz, pinned" "$(ratio "tavzmd->rz" "sz->rz")"
printf '%-58s %s\n' "sz->tavzmd vs sz->rz, pinned" "$(ratio "sz->tavzmd" "sz->rz")"
printf '%-58s %s\n' "1,000 files of 1 KB, tavzmd vs sz->rz, pinned" "$(ratio "1000 files tavzmd" "1000 files sz->rz")"
printf '%-58s %s\n' "XMODEM-1K 4 MB tavzmd vs sx -k->rx -c, pinned" "$(ratio "XMODEM-1K tavzmd" "sx -k->rx -c")"
printf '%-58s send %s KB, receive %s KB (%s MB); send %s KB, receive %s KB (5 MB)\n' "peak memory" \
  "$(cat "$work/zs.rss")" "$(cat "$work/zr.rss")" "$megabytes" "$(cat "$work/zs5.rss")" "$(cat "$work/zr5.rss")"
echo "load after: $(uptime)"

if [ "$noise" = 1 ]; then
  echo
  echo "== 115200 baud (bench/noisy_line.sh; share of the line = 300000 bytes / (s x 11520 bytes/s))"
  "$root/bench/noisy_line.sh" "$build" | tee "$work/noise.txt"
  # The pair's name holds "->" too: the means are split off what follows it.
  awk 'NR > 2 { clean = $2; n = split(substr($0, length($1) + 1), part, "->")
    line = sprintf("%-16s clean %.3f", $1, 300000 / (clean * 11520))
    for (i = 2; i <= n; i++) { split(part[i], m, ","); line = line sprintf("  %s %.3f", i == 2 ? "1e-5" : "1e-4", 300000 / (m[1] * 11520)) }
    print line }' "$work/noise.txt"
  echo "load after the noisy line: $(uptime)"
fi
