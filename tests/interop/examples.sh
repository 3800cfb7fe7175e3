#!/usr/bin/env bash
# The examples as a user builds them: the library installed into a scratch
# prefix, each example compiled against it with nothing but pkg-config (as
# C99, and the receiver once more as C++), then run against lrzsz: a send
# over a pty's device to rz, a receive over TCP from sz. Files must arrive
# byte for byte, and the receiver's progress callback must have shown the
# whole file.
#
# Environment: TAVZMD_BUILD (the build tree), TAVZMD_EXAMPLES (examples/),
# TAVZMD_TOOLS (pair_run), TAVZMD_EXAMPLE_FLAGS (the build's sanitizer flags).
set -euo pipefail
work=$(mktemp -d /tmp/tavzmd-examples-XXXXXX)
trap 'rm -rf "$work"' EXIT
flags=${TAVZMD_EXAMPLE_FLAGS:-}

cmake --install "$TAVZMD_BUILD" --prefix "$work/prefix" >/dev/null
export PKG_CONFIG_PATH=$work/prefix/lib/pkgconfig
export LD_LIBRARY_PATH=$work/prefix/lib
# shellcheck disable=SC2086 # the flags are words
{
  cc -std=c99 -Wall -Wextra -pedantic -Werror $flags "$TAVZMD_EXAMPLES/send_serial.c" \
    $(pkg-config --cflags --libs tavzmd) -o "$work/send_serial"
  cc -std=c99 -Wall -Wextra -pedantic -Werror $flags "$TAVZMD_EXAMPLES/receive_tcp.c" \
    $(pkg-config --cflags --libs tavzmd) -o "$work/receive_tcp"
  c++ -x c++ -std=c++17 -Wall -Wextra -Werror $flags "$TAVZMD_EXAMPLES/receive_tcp.c" \
    $(pkg-config --cflags --libs tavzmd) -o "$work/receive_tcp_cxx"
}
echo "ok   the examples build from the installed prefix"

cd "$work"
head -c 200000 /dev/urandom >data.bin
failures=0
check() {  # NAME RECEIVED
  if cmp -s data.bin "$2"; then
    echo "ok   $1"
  else
    echo "FAIL $1: the received file differs or is missing"
    failures=$((failures + 1))
  fi
}

# send_serial opens the terminal side of a pty as its device ("$(tty)");
# rz is on the master side.
mkdir rz-in
"$TAVZMD_TOOLS/pair_run" --pty --timeout 60 \
  "\"$work/send_serial\" \"\$(tty)\" \"$work/data.bin\" >send.log 2>&1" \
  "cd rz-in && rz -q" 2>pair.log || { cat pair.log send.log; failures=$((failures + 1)); }
check "send_serial to rz over a pty" rz-in/data.bin

# receive_tcp listens; sz connects and sends.
for program in receive_tcp receive_tcp_cxx; do
  port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir "in-$program"
  "$work/$program" "listen:127.0.0.1:$port" "in-$program" >"$program.out" 2>"$program.log" &
  receiver=$!
  socat "TCP:127.0.0.1:$port,retry=100,interval=0.1" EXEC:"sz -q data.bin" 2>/dev/null || true
  code=0
  wait "$receiver" || code=$?
  check "$program from sz over TCP (exit $code)" "in-$program/data.bin"
  if ! tr '\r' '\n' <"$program.log" | grep -q "^data.bin: 200000 of 200000 bytes$"; then
    echo "FAIL $program: the progress callback did not show the whole file"
    tr '\r' '\n' <"$program.log" | tail -3
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
