#!/usr/bin/env bash
# The demonstration: installs what building the tool needs (no test peers,
# no Windows cross compiler), builds tavzmd (Release, in build-demo/, so
# that build/ stays what the README's build commands made), then sends a
# random file from one tavzmd to another over a socketpair with ZMODEM,
# showing the sender's progress and both summaries, and checks that the
# received file is the same, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
# The demo needs only the compiler, CMake and Ninja: no tests, benchmarks
# or man page are configured.
scripts/install-deps.sh --demo || echo "demo: setting up failed; going on with what is installed" >&2

echo "building tavzmd (Release, in build-demo/) ..."
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTAVZMD_TESTS=OFF -DTAVZMD_BENCH=OFF -DTAVZMD_DOCS=OFF >/dev/null
# The build's own lines only when it fails.
if ! cmake --build build-demo -j"$(nproc)" --target tavzmd_cli pair_run >build-demo/demo-build.log 2>&1; then
  cat build-demo/demo-build.log >&2
  exit 1
fi

work=$(mktemp -d /tmp/tavzmd-demo-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/received"
# Eight megabytes: enough for the progress display to show a few steps.
head -c $((8 * 1024 * 1024)) /dev/urandom > "$work/demo.bin"

progress=plain
[ -t 2 ] && progress=bar
echo "sending demo.bin ($(stat -c %s "$work/demo.bin") random bytes) from one tavzmd to another,"
echo "ZMODEM over a socketpair; each side ends with its summary line:"
# The runner's own status line says nothing the summaries do not.
build=$PWD/build-demo
(cd "$work" && "$build/tests/tools/pair_run" --timeout 120 \
  "$build/cli/tavzmd send --progress $progress demo.bin" \
  "$build/cli/tavzmd receive --progress none --dir received") 2>&1 |
  grep -v '^pair_run: '

if cmp -s "$work/demo.bin" "$work/received/demo.bin"; then
  echo "received/demo.bin is identical to demo.bin, byte for byte"
else
  echo "received/demo.bin differs from demo.bin" >&2
  exit 1
fi
