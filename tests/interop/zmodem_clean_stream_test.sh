#!/usr/bin/env bash
# The bytes `tavzmd send -p zmodem` puts on a clean 115200-baud line to
# lrzsz's rz, for one fixed file (fixed content, time and mode), are those
# recorded here: the framing, the escapes, the CRCs and the pacing's
# subpacket ends stay what they are whatever is done for speed underneath.
# The line is tests/tools/line_relay; the bytes are read back from the
# sender's --trace. The received file is compared too.
set -uo pipefail

: "${TAVZMD:?the tavzmd binary}"
: "${TAVZMD_TOOLS:?the test tools folder}"
expected=ec251a0aa94120b612824588d19f4d727399ac3c174154712f016c350bbcc76e

work=$(mktemp -d /tmp/tavzmd-cleanstream-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out"
/usr/bin/python3 -c '
import random, sys
random.seed(29)
sys.stdout.buffer.write(bytes(random.getrandbits(8) for _ in range(40000)))
' >"$work/in/clean.bin"
chmod 644 "$work/in/clean.bin"
touch -d '2020-01-02 03:04:05 UTC' "$work/in/clean.bin"

(cd "$work/in" && "$TAVZMD_TOOLS/line_relay" --rate 115200 --timeout 60 \
  "$TAVZMD send -p zmodem -q --trace $work/trace.txt -l - clean.bin" "cd ../out && rz -q") \
  2>"$work/relay.log" || {
  cat "$work/relay.log"
  echo "FAILED: the transfer"
  exit 1
}
cmp "$work/in/clean.bin" "$work/out/clean.bin" || { echo "FAILED: the received file differs"; exit 1; }
got=$(/usr/bin/python3 - "$work/trace.txt" <<'PY'
import hashlib, sys
sent = bytearray()
for line in open(sys.argv[1]):
    # "%12.6f %c " then sixteen bytes in hex; '>' is what we sent.
    if line[13] == ">":
        sent.extend(bytes.fromhex("".join(line[15:15 + 48].split())))
print(hashlib.sha256(sent).hexdigest())
PY
)
if [ "$got" != "$expected" ]; then
  echo "FAILED: the sender's bytes changed: sha256 $got, recorded $expected"
  exit 1
fi
echo "passed: the clean stream to rz is the recorded one"
