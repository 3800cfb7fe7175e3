#!/usr/bin/env bash
# The whole test suite: installs what its lanes need (the Linux set-up and
# the Windows one), then runs them in order: format, build and tests of a
# normal configuration, an ASan+UBSan configuration and its tests,
# clang-tidy over the library and the tool, a short fuzz run, and the
# 32-bit Windows DLL built with MinGW-w64 and tested under Wine. A lane
# that fails does not stop the others (tests need their build); the run
# ends with one line per lane and the overall PASS or FAIL, and exits 1
# when any lane failed. Its build directories are its own (build-test,
# build-asan, build-fuzz, build-windows), so build/ stays what the README's
# build commands made.
#
#   scripts/test.sh --quick
#
# is the lane for work in progress: no installs, no sanitizers, no fuzzing,
# no Wine; the format check, the build-test build and its unit and
# integration tests (ctest without the interop and packaging labels), a
# few minutes on four cores. JOBS sets the parallelism (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *)
    echo "usage: scripts/test.sh [--quick]" >&2
    exit 2
    ;;
esac
if [ "$quick" -eq 0 ]; then
  scripts/install-deps.sh
  scripts/install-deps-windows.sh
fi
jobs=${JOBS:-$(nproc)}

lanes=()
results=()
# lane NAME FUNCTION: runs FUNCTION with errexit in a subshell of its own,
# records PASS or FAIL.
lane() {
  echo "=== lane $1"
  set +e
  (
    set -e
    "$2"
  )
  local rc=$?
  set -e
  lanes+=("$1")
  if [ "$rc" -eq 0 ]; then results+=(PASS); else results+=(FAIL); fi
}
# passed NAME: the lane of that name has passed.
passed() {
  local i
  for i in "${!lanes[@]}"; do
    [ "${lanes[i]}" = "$1" ] && [ "${results[i]}" = PASS ] && return 0
  done
  return 1
}
not_run() {
  echo "=== lane $1: not run, $2"
  lanes+=("$1")
  results+=("FAIL (not run: $2)")
}

format() {
  # One style for the whole tree.
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
  echo "clang-format: the tree is formatted"
}
build() {
  cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-test -j"$jobs"
}
tests() { ctest --test-dir build-test --output-on-failure -j"$jobs"; }
quick_tests() { ctest --test-dir build-test --output-on-failure -j"$jobs" -LE 'interop|packaging'; }
asan() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVZMD_SANITIZE=ON \
    -DTAVZMD_BENCH=OFF >/dev/null
  cmake --build build-asan -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"
}
tidy() { scripts/tidy.sh build-test; }
fuzz() { scripts/fuzz.sh 20; }
windows() { scripts/test-windows.sh; }

lane format format
lane build build
tests_of_lane=tests
[ "$quick" -eq 0 ] || tests_of_lane=quick_tests
if passed build; then lane tests "$tests_of_lane"; else not_run tests "the build failed"; fi
if [ "$quick" -eq 0 ]; then
  lane ASan asan
  if [ -f build-test/compile_commands.json ]; then lane tidy tidy; else not_run tidy "build-test is not configured"; fi
  lane fuzz fuzz
  lane Windows windows
fi

echo "=== summary"
overall=PASS
for i in "${!lanes[@]}"; do
  printf '%-8s %s\n' "${lanes[i]}" "${results[i]}"
  [ "${results[i]}" = PASS ] || overall=FAIL
done
echo "overall  $overall"
[ "$overall" = PASS ]
