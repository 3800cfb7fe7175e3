#!/usr/bin/env bash
# The DLL exports exactly the ordinals and names terminal programs import,
# and our additions after them, as the MinGW objdump reads them from its
# export table.
# Usage: check_exports.sh OBJDUMP TAVZMD32.DLL
set -euo pipefail
expected="1 TavZmdZMODEM_R
2 TavZmdZMODEM_S
3 TavZmdXR_SUM
4 TavZmdXR_CRC
5 TavZmdXR_1K
6 TavZmdXS_SUM
7 TavZmdXS_CRC
8 TavZmdXS_1K
9 TvaZmdSetDumMes
10 _KupDpmDialogProc@16
11 _KupDpmDialogWindowProc@16
12 _KupDpmWindowProc@16
13 _WEP@4
14 TavZmdGetResult
15 TavZmdOutcomeText
16 TavZmdSetOptions"
# The table lists "[index] name" with the index counted from the ordinal base.
table=$("$1" -p "$2")
base=$(sed -n 's/^Export Address Table -- Ordinal Base \([0-9]*\).*/\1/p' <<<"$table")
actual=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" |
  sed -n 's/^\s*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p' |
  awk -v base="${base:-0}" '{print $1 + base, $2}' | sort -n)
count=$(sed -n 's/^\s*Export Address Table\s*\([0-9a-f]*\)$/\1/p' <<<"$table" | head -1)
if [ "$actual" != "$expected" ] || [ "$((16#${count:-0}))" != 16 ]; then
  echo "the export table differs"
  echo "expected:"; echo "$expected"
  echo "actual ($((16#${count:-0})) addresses):"; echo "$actual"
  exit 1
fi
echo "1 passed, 0 failed"
