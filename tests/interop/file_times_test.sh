#!/usr/bin/env bash
# File times at and before 1970, both ways, against lrzsz: ZMODEM (sz, rz)
# and YMODEM (sb, rb). A file dated 1970-01-01 00:00:00 UTC (time 0) and
# one dated 1960 keep their times whoever sends them; every file is
# compared too. rz and rb read a time of 0 as "unknown" and date such a
# file at its receipt, from sz and sb as from us: there the epoch file must
# be dated no earlier than the test's start (a file offered without its
# time, as before, came out 48 s after the epoch).
set -uo pipefail

: "${TAVZMD:?the tavzmd binary}"
: "${TAVZMD_INTEROP:?the interop folder}"
pair=(/usr/bin/python3 "$TAVZMD_INTEROP/zmodem_send_pair.py" --timeout 30)

work=$(mktemp -d /tmp/tavzmd-times-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
echo "dated at the epoch" >"$work/files/epoch.txt"
echo "dated in 1960" >"$work/files/old.txt"
touch -d '1970-01-01 00:00:00 UTC' "$work/files/epoch.txt"
touch -d '1960-01-01 00:00:00 UTC' "$work/files/old.txt"

passed=0
failed=0
started=$(date +%s)
run() {
  local name=$1 sender=$2 receiver=$3 zero=${4:-kept}
  rm -rf "$work/out"
  mkdir -p "$work/out"
  if ! "${pair[@]}" socket "cd $work/files && $sender" "cd $work/out && $receiver" \
    >"$work/pair.log" 2>&1; then
    failed=$((failed + 1))
    echo "FAILED: $name: $(cat "$work/pair.log")"
    return
  fi
  for file in epoch.txt old.txt; do
    local want got
    want=$(stat -c %Y "$work/files/$file")
    got=$(stat -c %Y "$work/out/$file" 2>/dev/null)
    if ! cmp -s "$work/files/$file" "$work/out/$file"; then
      failed=$((failed + 1))
      echo "FAILED: $name: $file differs"
    elif [ "$file" = epoch.txt ] && [ "$zero" = receipt ]; then
      if [ "$got" -ge "$started" ]; then
        passed=$((passed + 1))
      else
        failed=$((failed + 1))
        echo "FAILED: $name: $file dated $got, not at its receipt"
      fi
    elif [ "$got" != "$want" ]; then
      failed=$((failed + 1))
      echo "FAILED: $name: $file dated $got, not $want"
    else
      passed=$((passed + 1))
    fi
  done
}

run "sz -> tavzmd" "sz -q epoch.txt old.txt" "$TAVZMD receive -q -l -"
run "tavzmd -> rz" "$TAVZMD send -q -l - epoch.txt old.txt" "rz -q" receipt
run "sb -> tavzmd" "sb -q epoch.txt old.txt" "$TAVZMD receive -q -l - -p ymodem"
run "tavzmd -> rb" "$TAVZMD send -q -l - -p ymodem epoch.txt old.txt" "rb -q" receipt

echo "file times: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
