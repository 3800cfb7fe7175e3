#!/usr/bin/env bash
# The calling convention of each of the DLL's exports, measured on its
# code: the first return of a cdecl function leaves the arguments on the
# stack ("ret"), a stdcall one takes them off ("ret $0xN", N their bytes).
# The entry points, TvaZmdSetDumMes and our additions are cdecl; the
# framework's procedures and the unload entry stdcall.
# Usage: check_conventions.sh OBJDUMP TAVZMD32.DLL
set -euo pipefail
objdump=$1
dll=$2
# ordinal:bytes the function takes off the stack (0: cdecl)
expected=(1:0 2:0 3:0 4:0 5:0 6:0 7:0 8:0 9:0 10:16 11:16 12:16 13:4 14:0 15:0 16:0)
table=$("$objdump" -p "$dll")
image_base=$(sed -n 's/^ImageBase\s*\([0-9a-f]*\)$/\1/p' <<<"$table")
passed=0
failed=0
for entry in "${expected[@]}"; do
  ordinal=${entry%%:*}
  bytes=${entry#*:}
  rva=$(sed -n '/^Export Address Table/,/^$/p' <<<"$table" |
    sed -n "s/^\s*\[ *[0-9]*\] +base\[ *$ordinal\] \([0-9a-f]*\) Export RVA$/\1/p")
  start=$((16#$image_base + 16#${rva:-0}))
  ret=$("$objdump" -d --no-show-raw-insn --start-address=$start --stop-address=$((start + 4096)) \
    "$dll" | awk '!found && $2 == "ret" { print $3; found = 1 }')
  want=""
  ((bytes == 0)) || want=$(printf '$0x%x' "$bytes")
  if [ -n "$rva" ] && [ "$ret" = "$want" ]; then
    passed=$((passed + 1))
  else
    echo "FAIL ordinal $ordinal returns with \"ret $ret\" (expected \"ret $want\")"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
((failed == 0))
