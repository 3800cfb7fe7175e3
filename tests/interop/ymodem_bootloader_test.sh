#!/usr/bin/env bash
# YMODEM to a boot loader: one file sent by `tavzmd send -p ymodem` to the
# strict receiver ymodem_bootloader.py ("C" only, 2 s per character, name
# and size of block 0 only), with each of the two EOT handshakes boot
# loaders use, and once started late, as a user starts the sender after
# the loader: the "C"s it sent meanwhile wait on the line, and a sender that
# answers each of them with a block 0 falls out of step (lrzsz's sb does).
# sb to the same receiver is the control: when only tavzmd's case fails,
# the fault is ours, not the receiver script's.
# The received file must equal the original byte for byte, and both
# processes must exit 0.
set -euo pipefail
pair_run=$TAVZMD_TOOLS/pair_run
loader="/usr/bin/python3 $TAVZMD_INTEROP/ymodem_bootloader.py"
work=$(mktemp -d /tmp/tavzmd-ybl-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Not a multiple of 128 or 1024, so the last block carries fill the size
# must cut; large enough for a few hundred blocks.
head -c 300001 /dev/urandom >firmware.bin

failed=0
# check LABEL SENDER EOT_MODE: one transfer into a fresh folder, compared.
check() {
  local label=$1 sender=$2 eot=$3
  rm -rf loaded && mkdir loaded
  if ! "$pair_run" --timeout 60 "$sender 2>sender.log" "$loader --eot $eot loaded 2>loader.log" 2>pair.log; then
    echo "FAIL $label: $(tail -n 1 pair.log)"
    tail -n 5 sender.log loader.log
    failed=1
  elif ! cmp -s firmware.bin loaded/firmware.bin; then
    echo "FAIL $label: the loaded file differs"
    failed=1
  else
    echo "ok   $label"
  fi
}

for eot in nak-first ack; do
  check "sb -> boot loader, EOT $eot" "sb -q firmware.bin" "$eot"
  check "tavzmd -> boot loader, EOT $eot" "$TAVZMD send -p ymodem -l - --progress plain firmware.bin" "$eot"
done
# The loader asks at once and every 2 s: two "C"s wait when tavzmd starts.
check "tavzmd started late -> boot loader" "sleep 3; $TAVZMD send -p ymodem -l - --progress plain firmware.bin" nak-first
exit "$failed"
