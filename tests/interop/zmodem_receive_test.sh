#!/usr/bin/env bash
# `tavzmd receive -p zmodem` against independent senders: lrzsz's sz (plain,
# -e, -8, a batch, resuming a partial file, an existing file skipped or
# kept as a backup) and zmodem.js driven by zmodemjs_sender.js. Each sender
# and the receiver run as their own processes joined through two FIFOs, so
# both exit codes are seen; every received file is compared byte for byte.
set -u

: "${TAVZMD:?TAVZMD must name the tavzmd binary}"
interop=${TAVZMD_INTEROP:-$(cd "$(dirname "$0")" && pwd)}
# Generous for 5 MB on a loaded machine; a hang shows as a failure, not a stall.
limit=120

work=$(mktemp -d /tmp/tavzmd-zr-XXXXXX)
trap 'rm -rf "$work"' EXIT
src=$work/src
mkdir -p "$src"

passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok: $*"; }
bad() { failed=$((failed + 1)); echo "FAILED: $*"; }

# The files: the block edges around 1024 and a large random one.
sizes=(0 1 1023 1024 1025 5000000)
for n in "${sizes[@]}"; do head -c "$n" /dev/urandom >"$src/s$n.bin"; done

# run_pair LABEL OUTDIR SENDER-COMMAND [receiver options...]
# Runs the sender (in $src) against the receiver; sets rc_send and rc_recv.
# The receiver's side keeps reading after tavzmd has ended, so the sender's
# closing bytes never meet a closed pipe.
run_pair() {
  local label=$1 out=$2 sender=$3
  shift 3
  rm -f "$work/a" "$work/b" "$work/rc"
  mkfifo "$work/a" "$work/b"
  (cd "$src" && exec timeout "$limit" bash -c "$sender") <"$work/a" >"$work/b" \
    2>"$work/$label.send.log" &
  local ps=$!
  {
    timeout "$limit" "$TAVZMD" receive -p zmodem -l - --progress none --dir "$out" "$@" \
      2>"$work/$label.recv.log"
    echo $? >"$work/rc"
    cat >/dev/null
  } >"$work/a" <"$work/b" &
  local pr=$!
  wait "$ps"
  rc_send=$?
  wait "$pr"
  rc_recv=$(cat "$work/rc" 2>/dev/null || echo missing)
}

# expect_exits LABEL: both sides ended with 0.
expect_exits() {
  if [ "$rc_send" = 0 ] && [ "$rc_recv" = 0 ]; then
    ok "$1: both ended with 0"
  else
    bad "$1: sender $rc_send, receiver $rc_recv"
    sed 's/^/  send: /' "$work/$1.send.log"
    sed 's/^/  recv: /' "$work/$1.recv.log"
  fi
}

# expect_same LABEL RECEIVED ORIGINAL
expect_same() {
  if cmp -s "$2" "$3"; then ok "$1: $(basename "$2") identical"; else bad "$1: $2 differs from $3"; fi
}

# Plain sz, one file at a time.
for n in "${sizes[@]}"; do
  out=$work/plain$n
  mkdir -p "$out"
  run_pair "plain$n" "$out" "sz -q s$n.bin"
  expect_exits "plain$n"
  expect_same "plain$n" "$out/s$n.bin" "$src/s$n.bin"
done

# sz -e (control characters escaped) and sz -8 (8 KiB subpackets).
for variant in e 8; do
  out=$work/opt$variant
  mkdir -p "$out"
  run_pair "sz-$variant" "$out" "sz -q -$variant s1025.bin s5000000.bin"
  expect_exits "sz-$variant"
  expect_same "sz-$variant" "$out/s1025.bin" "$src/s1025.bin"
  expect_same "sz-$variant" "$out/s5000000.bin" "$src/s5000000.bin"
done

# A batch of three, with the senders' modification times kept.
out=$work/batch
mkdir -p "$out"
for n in 0 1025 5000000; do touch -d '2001-09-09 01:46:40 UTC' "$src/s$n.bin"; done
run_pair batch "$out" "sz -q s0.bin s1025.bin s5000000.bin"
expect_exits batch
for n in 0 1025 5000000; do
  expect_same batch "$out/s$n.bin" "$src/s$n.bin"
  if [ "$(stat -c %Y "$out/s$n.bin")" = "$(stat -c %Y "$src/s$n.bin")" ]; then
    ok "batch: s$n.bin keeps its modification time"
  else
    bad "batch: s$n.bin has $(stat -c %y "$out/s$n.bin"), not the sender's time"
  fi
done

# Resume: the first 2 000 000 bytes are there; the rest is asked for.
out=$work/resume
mkdir -p "$out"
head -c 2000000 "$src/s5000000.bin" >"$out/s5000000.bin"
run_pair resume "$out" "sz -q s5000000.bin" --on-exists resume
expect_exits resume
expect_same resume "$out/s5000000.bin" "$src/s5000000.bin"
if grep -q ' 3000000 bytes' "$work/resume.recv.log"; then
  ok "resume: only the missing 3000000 bytes came"
else
  bad "resume: not resumed: $(cat "$work/resume.recv.log")"
fi

# An existing file skipped, and one kept as a backup.
out=$work/exists
mkdir -p "$out"
printf 'old content\n' >"$out/s1025.bin"
cp "$out/s1025.bin" "$work/old"
run_pair skip "$out" "sz -q s1025.bin" --on-exists skip
expect_exits skip
expect_same skip "$out/s1025.bin" "$work/old"
run_pair backup "$out" "sz -q s1025.bin" --on-exists backup
expect_exits backup
expect_same backup "$out/s1025.bin" "$src/s1025.bin"
expect_same backup "$out/s1025.BAK" "$work/old"

# A hostile sender: names that climb out of the directory are stored under
# their last component, the rest are skipped; nothing appears elsewhere, not
# through the link to a directory outside that stands in the receive
# directory either. With --dirs every path that could leave it is refused,
# and only clean relative paths make directories.
tools=${TAVZMD_TOOLS:-}
if [ -x "$tools/hostile_sender" ]; then
  out=$work/hostile/in
  mkdir -p "$out" "$work/hostile/outside"
  ln -s ../outside "$out/link"
  before=$(stat -c '%i %Y' /tmp/x 2>/dev/null || echo absent)
  run_pair hostile "$out" "'$tools/hostile_sender'" --on-exists overwrite
  # The refused names did not arrive: the receive says so with exit 1.
  if [ "$rc_send" = 0 ] && [ "$rc_recv" = 1 ]; then
    ok "hostile: the sender ended with 0, the receiver with 1"
  else
    bad "hostile: sender $rc_send, receiver $rc_recv: $(cat "$work/hostile.recv.log")"
  fi
  listing=$(cd "$work/hostile" && find . | sort | tr '\n' ' ')
  if [ "$listing" = ". ./in ./in/link ./in/x ./outside " ]; then
    ok "hostile: only in/x was written"
  else
    bad "hostile: files written: $listing"
  fi
  rm -f "$out/x"
  run_pair hostile-dirs "$out" "'$tools/hostile_sender' --dirs" --on-exists overwrite --dirs
  if [ "$rc_send" = 0 ] && [ "$rc_recv" = 1 ]; then
    ok "hostile --dirs: the sender ended with 0, the receiver with 1"
  else
    bad "hostile --dirs: sender $rc_send, receiver $rc_recv: $(cat "$work/hostile-dirs.recv.log")"
  fi
  listing=$(cd "$work/hostile" && find . | sort | tr '\n' ' ')
  if [ "$listing" = ". ./in ./in/link ./in/sub ./in/sub/deeper ./in/sub/deeper/x ./in/sub/ok ./outside " ]; then
    ok "hostile --dirs: only in/sub/ok and in/sub/deeper/x were written"
  else
    bad "hostile --dirs: files written: $listing"
  fi
  if [ "$(stat -c '%i %Y' /tmp/x 2>/dev/null || echo absent)" = "$before" ]; then
    ok "hostile: /tmp/x untouched"
  else
    bad "hostile: /tmp/x was touched"
  fi
else
  bad "hostile_sender is not built (TAVZMD_TOOLS=$tools)"
fi

# zmodem.js as the sender, all sizes in one batch.
if [ -d "$interop/node_modules/zmodem.js" ]; then
  out=$work/zmodemjs
  mkdir -p "$out"
  list=""
  for n in "${sizes[@]}"; do list="$list s$n.bin"; done
  run_pair zmodemjs "$out" "node '$interop/zmodemjs_sender.js' $list"
  expect_exits zmodemjs
  for n in "${sizes[@]}"; do expect_same zmodemjs "$out/s$n.bin" "$src/s$n.bin"; done
else
  bad "zmodem.js is not installed (scripts/install-deps.sh installs it)"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
