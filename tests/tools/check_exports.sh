#!/usr/bin/env bash
# The shared library exports exactly the entry points, the framework's three
# procedures, the outcome record, the options call, the batch send and the
# YMODEM entry points, under
# their plain names.
set -euo pipefail
expected="KupDpmDialogProc KupDpmDialogWindowProc KupDpmWindowProc TavZmdGetResult
TavZmdOutcomeText TavZmdSetOptions TavZmdXR_1K TavZmdXR_CRC TavZmdXR_SUM TavZmdXS_1K TavZmdXS_CRC TavZmdXS_SUM
TavZmdYR TavZmdYR_G TavZmdYS TavZmdZMODEM_R TavZmdZMODEM_S TavZmdZMODEM_SBatch TvaZmdSetDumMes WEP"
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ')
want=$(echo $expected | tr ' ' '\n' | sort | tr '\n' ' ')
if [ "$actual" != "$want" ]; then
  echo "exports differ"
  echo "  expected: $want"
  echo "  actual:   $actual"
  exit 1
fi
echo "1 passed, 0 failed"
