#!/usr/bin/env bash
# The shared library exports exactly the functions the public headers
# declare, under their plain names: no declared call missing, nothing
# exported that a caller could not have found in a header.
#
#   check_exports.sh LIBRARY HEADER_DIR
set -euo pipefail
declared=$(python3 - "$2"/*.h <<'PY'
import re
import sys

names = set()
for path in sys.argv[1:]:
    text = open(path).read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"^\s*#.*$", " ", text, flags=re.M)
    for statement in text.split(";"):
        # What follows the last brace: the declaration itself.
        statement = " ".join(re.split(r"[{}]", statement)[-1].split())
        if statement.startswith("typedef"):
            continue
        match = re.match(r"^[\w\s*]+?\b(\w+)\s*\(", statement)
        if match:
            names.add(match.group(1))
print(" ".join(sorted(names)))
PY
)
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ -z "$declared" ] || [ "$actual" != "$declared" ]; then
  echo "exports differ from the declarations"
  echo "  declared: $declared"
  echo "  exported: $actual"
  comm -3 <(tr ' ' '\n' <<<"$declared") <(tr ' ' '\n' <<<"$actual") | sed 's/^/  differs: /'
  exit 1
fi
echo "1 passed, 0 failed ($(wc -w <<<"$declared") functions)"
