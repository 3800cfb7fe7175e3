#!/usr/bin/env bash
# The DLL's string table, dialog, version block and ordinals, read through
# the system's resource and version calls by the test host under Wine,
# against the library's own tables; and the common library's room check
# by drive number.
# Usage: resources_test.sh WINDOWS_BUILD_DIR
set -euo pipefail
WINE_BUILD_DIR=$(realpath "$1")
source "$(dirname "$0")/wine_env.sh"
trap wine_stop EXIT
wine_start
passed=0
failed=0
for check in resources common; do
  if wine_run 60 test_host.exe "$check"; then
    passed=$((passed + 1))
  else
    echo "FAIL test_host $check (wine log: $wine_log)"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
((failed == 0))
