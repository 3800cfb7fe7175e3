#!/usr/bin/env bash
# ZMODEM on a noisy serial line: a 300 KB random file at 115200 baud
# through tests/tools/line_relay, clean and with 1e-5 and 1e-4 corruption
# per byte in both directions (seeds 1, 2 and 3), tavzmd->tavzmd,
# tavzmd->rz, sz->tavzmd and sz->rz. Prints each pair's clean time and,
# per corruption, the mean time and the clean time as a share of it (the
# rate kept: 1.00 means the noise cost nothing). Run by hand:
#
#   bench/noisy_line.sh [BUILD_DIR] [ROUNDS] [MEGABYTES]
#
# (default: build; the arguments of every bench here). ROUNDS and MEGABYTES
# are taken and mean nothing here: the three seeds are its rounds, and the
# file keeps its 300 KB, some 27 s of the line.
#
# A clean run takes about 27 s; the runs go side by side, each on its
# own line (the relay sets the pace, not the machine), so the whole bench
# takes a few minutes. A run that does not end with both exits 0 and the
# file identical is shown as failed and left out of the mean.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tavzmd=$build/cli/tavzmd
relay=$build/tests/tools/line_relay
size=300000
seeds=(1 2 3)
# Two clean lines' worth of time and the peers' one-minute give-ups.
limit=240

work=$(mktemp -d /tmp/tavzmd-noisy-XXXXXX)
trap 'rm -rf "$work"' EXIT
head -c "$size" /dev/urandom >"$work/f.bin"

pairs=("tavzmd->tavzmd" "tavzmd->rz" "sz->tavzmd" "sz->rz")
declare -A sender=(["tavzmd->tavzmd"]="$tavzmd send -q -l - f.bin" ["tavzmd->rz"]="$tavzmd send -q -l - f.bin"
  ["sz->tavzmd"]="sz -q f.bin" ["sz->rz"]="sz -q f.bin")
declare -A receiver=(["tavzmd->tavzmd"]="$tavzmd receive -q -l -" ["tavzmd->rz"]="rz -q"
  ["sz->tavzmd"]="$tavzmd receive -q -l -" ["sz->rz"]="rz -q")

run() {  # PAIR CORRUPTION SEED: one transfer; writes its seconds or "failed"
  local pair=$1 corrupt=$2 seed=$3
  local dir="$work/${pair//>/}-$corrupt-$seed"
  mkdir -p "$dir/in" "$dir/out"
  cp "$work/f.bin" "$dir/in/f.bin"
  local start end
  start=$(date +%s.%N)
  if (cd "$dir/in" && "$relay" --timeout $limit --seed "$seed" --rate 115200 --buffer 4096 \
    --corrupt "$corrupt" "${sender[$pair]}" "cd ../out && ${receiver[$pair]}") \
    2>/dev/null && cmp -s "$work/f.bin" "$dir/out/f.bin"; then
    end=$(date +%s.%N)
    echo "$start $end" | awk '{ print $2 - $1 }' >"$dir.time"
  else
    echo failed >"$dir.time"
  fi
}

for pair in "${pairs[@]}"; do
  run "$pair" 0 1 &
  for corrupt in 1e-5 1e-4; do
    for seed in "${seeds[@]}"; do run "$pair" "$corrupt" "$seed" & done
  done
done
wait

echo "300 KB at 115200 baud, corruption per byte both ways, seeds ${seeds[*]}"
printf '%-16s %8s  %-36s %-36s\n' "pair" "clean s" "1e-5: s (each seed) mean, share" "1e-4: s (each seed) mean, share"
for pair in "${pairs[@]}"; do
  key=${pair//>/}
  clean=$(cat "$work/$key-0-1.time")
  line=$(printf '%-16s %8s ' "$pair" "$(printf '%.1f' "$clean" 2>/dev/null || echo "$clean")")
  for corrupt in 1e-5 1e-4; do
    times=() ok=()
    for seed in "${seeds[@]}"; do
      t=$(cat "$work/$key-$corrupt-$seed.time")
      if [ "$t" = failed ]; then times+=(failed); else times+=("$(printf '%.1f' "$t")") ok+=("$t"); fi
    done
    cellText="${times[*]}"
    if [ ${#ok[@]} -gt 0 ] && [ "$clean" != failed ]; then
      cellText+=$(echo "$clean ${ok[*]}" | awk '{ s = 0; for (i = 2; i <= NF; i++) s += $i
        m = s / (NF - 1); printf " -> %.1f, %.2f", m, $1 / m }')
    fi
    line+=$(printf ' %-36s' "$cellText")
  done
  echo "$line"
done
