#!/usr/bin/env bash
# The sibling libraries by ordinal, as the MinGW objdump reads the tables:
# each sibling DLL exports its numbered operations at their ordinals with
# no name, and ours above them with a name; TAVZMD32.DLL and tavzmd.exe
# import from the siblings by ordinal only, and only ordinals the sibling
# exports.
# Usage: check_siblings.sh OBJDUMP WINDOWS_BUILD_DIR
set -euo pipefail
objdump=$1
dir=$2
# DLL, its numbered operations, then ours (ordinal:name).
siblings=(
  "TAVHPT32|5 16 17 19 21 22 26 27 32 33 36|37:TavHptPeekBytes 38:TavHptSkipBytes 39:TavHptHoldSends 40:TavHptDropUnsent 41:TavHptOpen 42:TavHptClose 43:TavHptDropWaiting 44:TavHptKeepTaken 45:TavHptPutBackKept"
  "LEMCMN32|21 22 23 24 25|26:LemCmnBatch"
  "TAVCMN32|1 3|"
  "KUPDLL32|2 4 5 18 151 152 153 154 156 157 162 165 168 169 180 181 197 461 470 498 700 701|"
)
passed=0
failed=0
verdict() {
  if [ -z "$2" ]; then
    passed=$((passed + 1))
  else
    echo "FAIL $1: $2"
    failed=$((failed + 1))
  fi
}

# exports DLL: "ordinal name" per export, name "-" when it has none.
exports() {
  local table base
  table=$("$objdump" -p "$1")
  base=$(sed -n 's/^Export Address Table -- Ordinal Base \([0-9]*\).*/\1/p' <<<"$table")
  local named
  named=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" |
    sed -n 's/^\s*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p' | awk -v base="$base" '{print $1 + base, $2}')
  sed -n '/^Export Address Table/,/^$/p' <<<"$table" |
    sed -n 's/^\s*\[ *[0-9]*\] +base\[ *\([0-9]*\)\].*/\1/p' |
    while read -r ordinal; do
      name=$(awk -v o="$ordinal" '$1 == o {print $2}' <<<"$named")
      echo "$ordinal ${name:--}"
    done
}

# imports MODULE SIBLING: the sibling's import lines of MODULE, "ordinal name".
imports() {
  "$objdump" -p "$1" | sed -n "/DLL Name: $2.DLL/,/^\$/p" |
    sed -n 's/^\s*[0-9a-f]\{5,8\}\s\+\([0-9]\+\)\s\+\(\S\+\).*/\1 \2/p'
}

for entry in "${siblings[@]}"; do
  IFS='|' read -r dll numbered ours <<<"$entry"
  want=$( (for o in $numbered; do echo "$o -"; done
    for p in $ours; do echo "${p%%:*} ${p#*:}"; done) | sort -n)
  got=$(exports "$dir/$dll.DLL" | sort -n)
  problem=""
  [ "$got" = "$want" ] || problem="exports differ; expected: ${want//$'\n'/, } actual: ${got//$'\n'/, }"
  verdict "$dll exports" "$problem"

  for module in TAVZMD32.DLL tavzmd.exe; do
    listed=$(imports "$dir/$module" "$dll")
    problem=""
    [ -n "$listed" ] || problem="no imports from $dll"
    while read -r ordinal name; do
      [ -n "$ordinal" ] || continue
      [ "$name" = "<none>" ] || problem="$problem imports $name by name;"
      grep -q "^$ordinal " <<<"$want" || problem="$problem imports ordinal $ordinal, which $dll lacks;"
    done <<<"$listed"
    verdict "$module imports from $dll" "$problem"
  done
done
echo "$passed passed, $failed failed"
((failed == 0))
