#!/usr/bin/env bash
# The demonstration: installs what the build needs, builds tavzmd (Release,
# in build/), then sends a random file from one tavzmd to another over a
# socketpair with ZMODEM, showing the sender's progress and both summaries,
# and checks that the received file is the same, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
# The demo needs only the compilers, CMake and Ninja; a failure to install
# the test peers need not stop it.
scripts/install-deps.sh || echo "demo: setting up failed; going on with what is installed" >&2

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target tavzmd_cli pair_run

work=$(mktemp -d /tmp/tavzmd-demo-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/received"
# Eight megabytes: enough for the progress display to show a few steps.
head -c $((8 * 1024 * 1024)) /dev/urandom > "$work/demo.bin"

progress=plain
[ -t 2 ] && progress=bar
echo "sending $work/demo.bin ($(stat -c %s "$work/demo.bin") bytes) with ZMODEM over a socketpair"
build/tests/tools/pair_run --timeout 120 \
  "build/cli/tavzmd send --progress $progress $work/demo.bin" \
  "build/cli/tavzmd receive --progress none --dir $work/received"

cmp "$work/demo.bin" "$work/received/demo.bin"
echo "received file is identical to the one sent"
