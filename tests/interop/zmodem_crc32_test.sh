#!/usr/bin/env bash
# The CLI's ZMODEM framing options against lrzsz and against itself: by
# default tavzmd offers and uses CRC-32 (ZBIN32 headers, "*" ZDLE "C" in a
# trace), with --crc16 only CRC-16 ("*" ZDLE "A"); --escape-all asks for
# and sends every control byte escaped, against sz -e and rz -e, also
# through a link that drops control bytes. Small files, so that the whole
# matrix takes seconds; every file is compared.
set -uo pipefail

: "${TAVZMD:?the tavzmd binary}"
: "${TAVZMD_INTEROP:?the interop folder}"
pair=(/usr/bin/python3 "$TAVZMD_INTEROP/zmodem_send_pair.py" --timeout 30)

work=$(mktemp -d /tmp/tavzmd-zcrc32-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
f=$work/files
: >"$f/empty.bin"
head -c 1025 /dev/urandom >"$f/k1025.bin"
head -c 100000 /dev/urandom >"$f/k100.bin"
/usr/bin/python3 -c '
import random, sys
random.seed(7)
sys.stdout.buffer.write(bytes(random.choice(range(0x20)) | random.choice((0, 0x80)) for _ in range(20000)))
' >"$f/controls.bin"
files=(empty.bin k1025.bin k100.bin controls.bin)

passed=0
failed=0
ok() { passed=$((passed + 1)); }
bad() { failed=$((failed + 1)); echo "FAILED: $*"; }

# stream DIR TRACE: the bytes of one direction ('>' out, '<' in) as hex
# pairs on one line, so that a header split over two trace lines is found.
stream() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
want, out = sys.argv[1], []
for line in open(sys.argv[2]):
    parts = line.split(None, 2)
    if len(parts) == 3 and parts[1] == want:
        out.append(parts[2][:48].strip())
print(" ".join(out))
PY
}

# has NAME DIR TRACE HEX [no]: the direction holds the byte sequence HEX
# (or, with "no", does not).
has() {
  local found=0
  grep -q -- "$4" <<<"$(stream "$2" "$3")" && found=1
  if [ "${5:-}" = no ]; then found=$((1 - found)); fi
  if [ $found -eq 1 ]; then ok; else bad "$1: '$2' $4 ${5:-}"; fi
}

# run NAME SENDER RECEIVER: both sides in $work/out; the sent file is compared.
run() {
  local name=$1 file=$2 sender=$3 receiver=$4
  rm -rf "$work/out" "$work/trace"
  mkdir -p "$work/out"
  if ! "${pair[@]}" socket "cd $f && $sender" "cd $work/out && $receiver" >"$work/pair.log" 2>&1; then
    bad "$name $file: $(cat "$work/pair.log")"
  elif ! cmp -s "$f/$file" "$work/out/$file"; then
    bad "$name $file: differs"
  else
    ok
  fi
}

zbin32="2a 18 43"
zbin="2a 18 41"
tr=$work/trace
recv="$TAVZMD receive -q -l - --trace $tr"
send="$TAVZMD send -q -l - --trace $tr"

for file in "${files[@]}"; do
  # sz sends ZBIN32 to our default receiver, ZBIN to --crc16.
  run "sz -> tavzmd" "$file" "sz -q $file" "$recv"
  has "sz -> tavzmd $file" '<' "$tr" "$zbin32"
  run "sz -> tavzmd --crc16" "$file" "sz -q $file" "$recv --crc16"
  has "sz -> tavzmd --crc16 $file" '<' "$tr" "$zbin32" no
  has "sz -> tavzmd --crc16 $file" '<' "$tr" "$zbin"

  # rz offers CANFC32: our default sender uses it, --crc16 does not.
  run "tavzmd -> rz" "$file" "$send $file" "rz -q"
  has "tavzmd -> rz $file" '>' "$tr" "$zbin32"
  run "tavzmd --crc16 -> rz" "$file" "$send --crc16 $file" "rz -q"
  has "tavzmd --crc16 -> rz $file" '>' "$tr" "$zbin32" no

  # Ourselves, each side with and without --crc16.
  run "tavzmd -> tavzmd" "$file" "$send $file" "$TAVZMD receive -q -l -"
  has "tavzmd -> tavzmd $file" '>' "$tr" "$zbin32"
  run "tavzmd --crc16 -> tavzmd" "$file" "$send --crc16 $file" "$TAVZMD receive -q -l -"
  has "tavzmd --crc16 -> tavzmd $file" '>' "$tr" "$zbin32" no
  run "tavzmd -> tavzmd --crc16" "$file" "$send $file" "$TAVZMD receive -q -l - --crc16"
  has "tavzmd -> tavzmd --crc16 $file" '>' "$tr" "$zbin32" no

  # Escape-all: our ZRINIT asks for ESCCTL (ZF0 0x67 with CRC-32, in hex
  # digits "c67"), sz -e and rz -e on the other side.
  run "sz -e -> tavzmd --escape-all" "$file" "sz -q -e $file" "$recv --escape-all"
  has "sz -e -> tavzmd --escape-all $file" '>' "$tr" "30 63 36 37"
  run "tavzmd --escape-all -> rz -e" "$file" "$send --escape-all $file" "rz -q -e"
  run "tavzmd --escape-all -> rz" "$file" "$send --escape-all $file" "rz -q"
  run "tavzmd --escape-all -> tavzmd --escape-all" "$file" "$send --escape-all $file" \
    "$TAVZMD receive -q -l - --escape-all"
done

# A link that is not 8-bit clean: our relay drops every control byte but
# ZDLE and the line ends (CR, LF), as a terminal server with software flow
# control would. Escape-all gets every file through, both ways; with only
# ZDLE passing (no line ends either), tavzmd still gets through to itself.
relay=("$TAVZMD_TOOLS/line_relay" --timeout 60)
through() {
  local name=$1 file=$2 pass=$3 sender=$4 receiver=$5
  rm -rf "$work/out"
  mkdir -p "$work/out"
  if ! "${relay[@]}" --pass-control "$pass" "cd $f && $sender" "cd $work/out && $receiver" \
    2>"$work/relay.log"; then
    bad "$name $file: $(cat "$work/relay.log")"
  elif ! grep -q 'control bytes filtered' "$work/relay.log"; then
    bad "$name $file: the relay filtered nothing"
  elif ! cmp -s "$f/$file" "$work/out/$file"; then
    bad "$name $file: differs"
  else
    ok
  fi
}
for file in k100.bin controls.bin; do
  lineends=18,0d,0a,8a
  through "filtered: sz -e -> tavzmd" "$file" $lineends "sz -q -e $file" \
    "$TAVZMD receive -q -l - --escape-all"
  through "filtered: tavzmd -> rz -e" "$file" $lineends "$TAVZMD send -q -l - --escape-all $file" \
    "rz -q -e"
  through "filtered: tavzmd -> rz" "$file" $lineends "$TAVZMD send -q -l - --escape-all $file" \
    "rz -q"
  through "filtered: tavzmd -> tavzmd" "$file" 18 "$TAVZMD send -q -l - --escape-all $file" \
    "$TAVZMD receive -q -l - --escape-all"
done

echo "zmodem crc32: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
