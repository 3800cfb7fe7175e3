#!/usr/bin/env bash
# The DLL's string table, dialog, version block and ordinals, read through
# the system's resource and version calls by the test host under Wine,
# against the library's own tables.
# Usage: resources_test.sh WINDOWS_BUILD_DIR
set -euo pipefail
WINE_BUILD_DIR=$(realpath "$1")
source "$(dirname "$0")/wine_env.sh"
trap wine_stop EXIT
wine_start
if wine_run 60 test_host.exe resources; then
  echo "1 passed, 0 failed"
else
  echo "the resources differ (wine log: $wine_log)"
  echo "0 passed, 1 failed"
  exit 1
fi
