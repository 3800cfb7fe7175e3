#!/usr/bin/env bash
# --on-exists resume checks what is here before it continues it: the
# receiver asks the sender (ZCRC) for the CRC-32 of as many of its first
# bytes. A shorter file that is another file's start, or an equal-size
# different file, is received whole and replaced; a true start is continued
# and only the rest moves. zmodem.js (0.1.10) takes the request for an
# unsupported header and ends its session: the receive ends with exit 1 and
# the local file as it was, never "completed" with other bytes. Against sz,
# our sender and zmodem.js.
set -uo pipefail
: "${TAVZMD:?TAVZMD must name the tavzmd binary}"
interop=${TAVZMD_INTEROP:-$(cd "$(dirname "$0")" && pwd)}
work=$(mktemp -d /tmp/tavzmd-check-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

head -c 20000 /dev/urandom > f.bin
head -c 1000 /dev/urandom > other.short
head -c 20000 /dev/urandom > other.equal
head -c 5000 f.bin > true.prefix

# sz -r offers crash recovery (ZCRECOV); the check comes first all the same.
senders=("sz -q" "sz -q -r" "$TAVZMD send --progress none")
if [ -d "$interop/node_modules/zmodem.js" ]; then
  senders+=("node $interop/zmodemjs_sender.js")
else
  fail "zmodem.js is not installed (scripts/install-deps.sh installs it)"
fi

# case LOCAL-FILE BYTES-THAT-MUST-MOVE
for sender in "${senders[@]}"; do
  name=${sender%% *}
  name=${name##*/}
  [ "$name" = node ] && name=zmodem.js
  [ "$sender" = "sz -q -r" ] && name="sz -r"
  for local in other.short other.equal true.prefix; do
    moved=20000
    [ "$local" = true.prefix ] && moved=15000
    rm -rf in && mkdir in
    cp "$local" in/f.bin
    (cd "$work" && "$TAVZMD_TOOLS/pair_run" --timeout 60 "$sender f.bin 2>send.log" \
      "$TAVZMD receive --progress none --on-exists resume -d in 2>recv.log" >/dev/null 2>&1)
    status=$?
    if [ "$name" = zmodem.js ]; then
      if [ "$status" -ne 0 ] && cmp -s "$local" in/f.bin && ! grep -q completed recv.log; then
        echo "ok   $name onto $local: ended, and the file here is as it was"
      else
        fail "$name onto $local: status $status: $(cat recv.log)"
      fi
      continue
    fi
    if ! cmp -s f.bin in/f.bin; then
      fail "$name onto $local: the file here is not the sender's (status $status): $(cat recv.log)"
    elif ! grep -q "^tavzmd: completed: 1 file, $moved bytes" recv.log; then
      fail "$name onto $local: $moved bytes should have moved: $(cat recv.log)"
    elif [ -e in/f.bin.part ]; then
      fail "$name onto $local: a partial file is left"
    else
      echo "ok   $name onto $local: the sender's file, $moved bytes moved"
    fi
  done
done

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
