#!/usr/bin/env bash
# clang-tidy over the library and the tool: every source under src/ and cli/
# that the build's compile_commands.json lists (tests and benches are left
# out), with the checks of .clang-tidy and every finding an error. Runs one
# clang-tidy per source, as many at once as there are processors; prints the
# findings of each source that has any and exits 1 when there are any.
#
#   scripts/tidy.sh [BUILD_DIR]    (default: build in the tree; configure it first)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")  # a relative one from where we were started
cd "$root"
tidy=${CLANG_TIDY:-clang-tidy}

if ! command -v "$tidy" >/dev/null; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "installing: clang-tidy"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq clang-tidy >/dev/null
fi

if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy.sh: no $build/compile_commands.json; configure the build first" >&2
  exit 2
fi

# The sources, and a header filter for this tree's own headers only (the
# public header included; the system's and the test framework's left out).
mapfile -d '' sources < <(python3 - "$build/compile_commands.json" "$root" <<'EOF'
import json, os, sys
entries = json.load(open(sys.argv[1]))
root = sys.argv[2]
paths = set()
for e in entries:
    path = os.path.normpath(os.path.join(e["directory"], e["file"]))
    if os.path.relpath(path, root).split(os.sep)[0] in ("src", "cli"):
        paths.add(path)
# Largest first: the long ones start at once instead of ending the run alone.
for path in sorted(paths, key=lambda p: (-os.path.getsize(p), p)):
    sys.stdout.write(path + "\0")
EOF
)
if ((${#sources[@]} == 0)); then
  echo "tidy.sh: $build/compile_commands.json lists no source under src/ or cli/" >&2
  exit 2
fi
header_filter="^$(python3 -c 'import re, sys; print(re.escape(sys.argv[1]))' "$root")/(src|cli|include/tavzmd)/"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
jobs=$(nproc)

# One log per source, named after its path; a log is kept only when
# clang-tidy failed on that source. -Wno-unknown-warning-option: a g++
# build's options that clang does not know.
export TIDY_BIN=$tidy TIDY_BUILD=$build TIDY_FILTER=$header_filter TIDY_LOGS=$logs
# shellcheck disable=SC2016 # the inner bash expands them
printf '%s\0' "${sources[@]}" |
  xargs -0 -P "$jobs" -n 1 bash -c '
    log="$TIDY_LOGS/${1//\//_}.log"
    if "$TIDY_BIN" -p "$TIDY_BUILD" --quiet --warnings-as-errors="*" \
         --header-filter="$TIDY_FILTER" --extra-arg=-Wno-unknown-warning-option "$1" \
         >"$log" 2>&1; then
      rm -f "$log"
    fi' _

failed=0
mapfile -t sorted < <(printf '%s\n' "${sources[@]}" | sort)
for source in "${sorted[@]}"; do
  log="$logs/${source//\//_}.log"
  if [ -f "$log" ]; then
    failed=$((failed + 1))
    echo "== ${source#"$root"/}"
    grep -v -E '^[0-9]+ (warning|error)s? (generated|treated as errors?)\.$' "$log" || true
  fi
done
if ((failed)); then
  echo "clang-tidy: findings in $failed of ${#sources[@]} sources" >&2
  exit 1
fi
echo "clang-tidy: ${#sources[@]} sources clean"
