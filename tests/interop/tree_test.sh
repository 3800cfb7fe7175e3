#!/usr/bin/env bash
# Directory trees: `send -r` to `receive --dirs` in ZMODEM and YMODEM, a
# tree with subdirectories, an empty file and 1,000 small files, identical
# after the transfer (links and the empty directory are named and not sent);
# the same tree cut in the middle and received again with resume, identical;
# our sender to rz (which makes the announced directories) and sz -f (which
# announces the path as given) to our receiver.
set -uo pipefail
work=$(mktemp -d /tmp/tavzmd-tree-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }
relay=$TAVZMD_TOOLS/line_relay

mkdir -p src/proj/a/b/c src/proj/many src/proj/void
printf 'deep\n' >src/proj/a/b/c/deep.txt
: >src/proj/a/empty
head -c 300000 /dev/urandom >src/proj/big
for i in $(seq -w 0 999); do printf 'file %s\n' "$i" >src/proj/many/f$i; done
ln -s ../../etc src/proj/link
# What arrives: the tree without its link and its empty directory.
mkdir expect && cp -r src/proj expect/ && rm -rf expect/proj/link expect/proj/void

for protocol in zmodem ymodem; do
  rm -rf in && mkdir in
  "$relay" --timeout 120 "cd src && $TAVZMD send -r -p $protocol --progress none proj 2>../send.log" \
    "cd in && $TAVZMD receive --dirs -p $protocol --progress none 2>../recv.log" >/dev/null 2>&1 ||
    fail "$protocol: $(cat send.log recv.log)"
  if diff -r expect/proj in/proj >diff.log; then
    ok "$protocol: 1,003 files in 4 directories, identical"
  else
    fail "$protocol: $(head -5 diff.log)"
  fi
  grep -q '^tavzmd: proj/link: a symbolic link, not followed (not sent)$' send.log ||
    fail "$protocol: the link was not named: $(cat send.log)"
  grep -q '^tavzmd: proj/void: an empty directory' send.log ||
    fail "$protocol: the empty directory was not named: $(cat send.log)"
done

# A cut in the big file: what came before stands complete, the big file as
# its partial file; the receive again with resume completes the tree: ZMODEM
# skips what is complete and continues the partial file; YMODEM, which can
# do neither, receives each file whole (the old partial file stays). A tree
# without the 1,000 files, which YMODEM takes a tenth of a second each for.
rm -rf cut && mkdir cut && cp -r expect/proj cut/ && rm -rf cut/proj/many
for protocol in zmodem ymodem; do
  rm -rf in && mkdir in
  "$relay" --a2b-cut-after 150000 --timeout 30 \
    "cd cut && $TAVZMD send -r -p $protocol --progress none proj 2>../send.log" \
    "cd in && $TAVZMD receive --dirs -p $protocol --progress none 2>../cut.log" >/dev/null 2>&1
  [ -f in/proj/a/b/c/deep.txt ] && [ -s in/proj/big.part ] && [ ! -e in/proj/big ] ||
    fail "$protocol: after the cut: $(cd in && find . | head; cat ../cut.log)"
  "$relay" --timeout 60 "cd cut && $TAVZMD send -r -p $protocol --progress none proj 2>../send.log" \
    "cd in && $TAVZMD receive --dirs -p $protocol --on-exists resume --progress none 2>../resume.log" \
    >/dev/null 2>&1 || fail "$protocol: resume: $(cat resume.log)"
  [ $protocol = ymodem ] && rm -f in/proj/big.part
  if diff -r cut/proj in/proj >diff.log; then
    ok "$protocol: cut after 150000 bytes, resumed, identical"
  else
    fail "$protocol: resumed: $(head -5 diff.log)"
  fi
  if [ $protocol = zmodem ]; then
    moved=$(sed -n 's/^tavzmd: completed: [0-9]* files*, \([0-9]*\) bytes.*/\1/p' resume.log)
    [ -n "$moved" ] && [ "$moved" -lt 300000 ] ||
      fail "zmodem: the resume moved ${moved:-?} bytes: $(cat resume.log)"
  fi
done

# rz makes the directories a name announces; sz -f announces the path as
# given, which our receiver recreates with --dirs (and reduces without).
rm -rf in && mkdir in
"$relay" --timeout 60 "cd src && $TAVZMD send -r --progress none proj/a 2>../send.log" \
  "cd in && rz -q" >/dev/null 2>&1 || fail "rz: $(cat send.log)"
diff -r expect/proj/a in/a >diff.log && ok "our sender to rz: a/b/c/deep.txt and a/empty" ||
  fail "rz: $(head -5 diff.log)"
rm -rf in && mkdir in
"$relay" --timeout 60 "cd src && sz -q -f proj/a/b/c/deep.txt proj/big" \
  "cd in && $TAVZMD receive --dirs --progress none 2>../recv.log" >/dev/null 2>&1 ||
  fail "sz -f: $(cat recv.log)"
cmp -s src/proj/a/b/c/deep.txt in/proj/a/b/c/deep.txt && cmp -s src/proj/big in/proj/big &&
  ok "sz -f to receive --dirs: proj/a/b/c/deep.txt and proj/big" || fail "sz -f: $(cd in && find .)"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
