#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds a normal and an
# ASan+UBSan configuration, runs every test in both, clang-tidy over the
# library and the tool, then a short fuzz run. Its build directories are its
# own (build-test, build-asan, build-fuzz), so build/ stays what the README's
# build commands made.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# One style for the whole tree.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "clang-format: the tree is formatted"

jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs"
scripts/tidy.sh build-test

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVZMD_SANITIZE=ON -DTAVZMD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

scripts/fuzz.sh 20

# The 32-bit Windows DLL, built with MinGW-w64 and tested under Wine.
scripts/test-windows.sh
