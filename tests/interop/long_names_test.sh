#!/usr/bin/env bash
# Names of 240 to 255 bytes (the longest a file system holds), received by
# tavzmd from sz and from tavzmd send under their own names; with
# --on-exists backup the old file's backup name is shortened to fit, never
# the received file's. tavzmd send to rz too. Every file is compared.
set -uo pipefail

: "${TAVZMD:?the tavzmd binary}"
: "${TAVZMD_INTEROP:?the interop folder}"
pair=(/usr/bin/python3 "$TAVZMD_INTEROP/zmodem_send_pair.py" --timeout 30)

work=$(mktemp -d /tmp/tavzmd-names-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
names=()
for length in 240 250 254 255; do
  name=$(printf 'n%.0s' $(seq "$length"))
  head -c $((length * 7)) /dev/urandom >"$work/files/$name"
  names+=("$name")
done

passed=0
failed=0
# run NAME SENDER RECEIVER: every file arrives under its own name.
run() {
  local label=$1 sender=$2 receiver=$3
  if ! "${pair[@]}" socket "cd $work/files && $sender" "cd $work/out && $receiver" \
    >"$work/pair.log" 2>&1; then
    failed=$((failed + 1))
    echo "FAILED: $label: $(cat "$work/pair.log")"
    return
  fi
  for name in "${names[@]}"; do
    if ! cmp -s "$work/files/$name" "$work/out/$name"; then
      failed=$((failed + 1))
      echo "FAILED: $label: the ${#name}-byte name did not arrive intact"
      return
    fi
  done
  passed=$((passed + 1))
}

fresh() { rm -rf "$work/out" && mkdir -p "$work/out"; }
fresh
run "sz -> tavzmd" "sz -q ${names[*]}" "$TAVZMD receive -q -l -"
fresh
run "tavzmd -> tavzmd" "$TAVZMD send -q -l - ${names[*]}" "$TAVZMD receive -q -l -"
fresh
run "tavzmd -> rz" "$TAVZMD send -q -l - ${names[*]}" "rz -q"

# The files are there now: each is kept under a backup name that fits.
for name in "${names[@]}"; do echo old >"$work/out/$name"; done
run "tavzmd -> tavzmd --on-exists backup" "$TAVZMD send -q -l - ${names[*]}" \
  "$TAVZMD receive -q -l - --on-exists backup"
backups=$(find "$work/out" -name '*.BAK' | wc -l)
longest=$(find "$work/out" -type f -printf '%f\n' | awk '{ if (length($0) > n) n = length($0) } END { print n }')
if [ "$backups" -eq ${#names[@]} ] && [ "$longest" -le 255 ]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAILED: backups: $backups of ${#names[@]}, longest name $longest"
fi

echo "long names: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
