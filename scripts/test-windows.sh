#!/usr/bin/env bash
# The Windows build and its tests: cross-builds TAVZMD32.DLL, the sibling
# DLLs and the test host with MinGW-w64 (i686) into build-windows, then runs
# its tests: the export tables (the siblings' by ordinal), and under Wine the
# resources, real transfers against lrzsz on a COM port that Wine maps to a
# pty, and Japanese file names in code page 932.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/install-deps-windows.sh

cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake >/dev/null
cmake --build build-windows -j"$(nproc)"
ctest --test-dir build-windows --output-on-failure
