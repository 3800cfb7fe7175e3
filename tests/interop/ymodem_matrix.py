#!/usr/bin/python3
"""The YMODEM interoperability matrix: tavzmd against lrzsz's sb and rb,
both directions, a batch of files of 0, 1, 127, 128, 129, 1023, 1024, 1025
bytes and 5 MB (random), and a single file; sb with 128-byte blocks, with
1K blocks (-k), and streaming into `tavzmd receive -p ymodem-g`.

  ymodem_matrix.py

Needs TAVZMD (the tavzmd binary) and TAVZMD_TOOLS (for pair_run). Each case
receives into a fresh folder: it must hold exactly the files sent, each
byte-identical to its original (no fill left behind) and with its
modification time, and both processes must exit 0 within the time limit.
Prints one line per case and exits 1 if any failed.
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

TAVZMD = os.environ["TAVZMD"]
PAIR_RUN = os.path.join(os.environ["TAVZMD_TOOLS"], "pair_run")

# Every size around the two block sizes, and one long file.
SIZES = [0, 1, 127, 128, 129, 1023, 1024, 1025, 5 * 1000 * 1000]
BATCH = ["size-%d.bin" % size for size in SIZES]
SINGLE = ["size-1025.bin"]
# Distinct old modification times, a day and a few seconds apart, so a
# receiver that drops the time or sets one file's on another shows.
FIRST_MTIME = 981173106  # 2001-02-03 04:05:06 UTC
# rb waits about two seconds around each EOT, so its nine-file batch takes
# some 20 s; a hung side fails long before the ctest limit.
CASE_TIMEOUT = 60
# The longest case (the batch into rb) sets the pace; the others run beside it.
WORKERS = 4

OURS_RECEIVE = "%s receive -p {protocol} -l - -d received --progress plain" % TAVZMD
# Our sender gets full paths: it must announce only the base names.
OURS_SEND = "%s send -p ymodem -l - --progress plain {paths}" % TAVZMD

# (label, sender, receiver, files): {names} are names relative to the
# source folder, {paths} full paths; rb receives in the current folder.
# Asked with "G", sb streams 1K blocks with or without -k.
CASES = [
    ("tavzmd -> rb, batch", OURS_SEND, "cd received && rb -q", BATCH),
    ("sb -> tavzmd, 128-byte blocks, batch", "sb -q {names}", OURS_RECEIVE.format(protocol="ymodem"), BATCH),
    ("sb -k -> tavzmd, 1K blocks, batch", "sb -k -q {names}", OURS_RECEIVE.format(protocol="ymodem"), BATCH),
    ("sb -k -> tavzmd, YMODEM-g, batch", "sb -k -q {names}", OURS_RECEIVE.format(protocol="ymodem-g"), BATCH),
    ("tavzmd -> rb, single file", OURS_SEND, "cd received && rb -q", SINGLE),
    ("sb -> tavzmd, 128-byte blocks, single file", "sb -q {names}", OURS_RECEIVE.format(protocol="ymodem"), SINGLE),
    ("sb -k -> tavzmd, 1K blocks, single file", "sb -k -q {names}", OURS_RECEIVE.format(protocol="ymodem"), SINGLE),
    ("sb -> tavzmd, YMODEM-g, single file", "sb -q {names}", OURS_RECEIVE.format(protocol="ymodem-g"), SINGLE),
]


def make_sources(folder):
    for index, (name, size) in enumerate(zip(BATCH, SIZES)):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(os.urandom(size))
        mtime = FIRST_MTIME + index * 86437
        os.utime(path, (mtime, mtime))


def problems(sources, received, names):
    found = sorted(os.listdir(received))
    if found != sorted(names):
        return ["received %s, sent %s" % (found, sorted(names))]
    result = []
    for name in names:
        want, got = os.path.join(sources, name), os.path.join(received, name)
        with open(want, "rb") as f, open(got, "rb") as g:
            if f.read() != g.read():
                result.append("%s: %d bytes received of %d, or they differ"
                              % (name, os.path.getsize(got), os.path.getsize(want)))
        if int(os.stat(got).st_mtime) != int(os.stat(want).st_mtime):
            result.append("%s: modification time %d, sent %d"
                          % (name, os.stat(got).st_mtime, os.stat(want).st_mtime))
    return result


def run_case(sources, case):
    label, sender, receiver, names = case
    work = tempfile.mkdtemp(prefix="tavzmd-ym-")
    try:
        os.mkdir(os.path.join(work, "received"))
        sender = sender.format(names=" ".join(names),
                               paths=" ".join(os.path.join(sources, n) for n in names))
        # The sender runs in the source folder, as lrzsz wants relative names.
        pair = ["cd %s && %s 2>%s/sender.log" % (sources, sender, work),
                "%s 2>%s/receiver.log" % (receiver, work)]
        run = subprocess.run([PAIR_RUN, "--timeout", str(CASE_TIMEOUT)] + pair,
                             cwd=work, stderr=subprocess.PIPE, text=True)
        found = []
        if run.returncode != 0:
            found.append(run.stderr.strip().splitlines()[-1] if run.stderr.strip() else "failed")
        found += problems(sources, os.path.join(work, "received"), names)
        if not found:
            return True, "ok   %s" % label
        logs = ""
        for log in ("sender.log", "receiver.log"):
            path = os.path.join(work, log)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    logs += "  --- %s ---\n%s\n" % (log, f.read()[-1500:])
        return False, "FAIL %s:\n  %s\n%s" % (label, "\n  ".join(found), logs)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) != 1:
        print(__doc__)
        return 2
    sources = tempfile.mkdtemp(prefix="tavzmd-ym-src-")
    try:
        make_sources(sources)
        failed = 0
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            for ok, line in pool.map(lambda case: run_case(sources, case), CASES):
                print(line, flush=True)
                failed += not ok
    finally:
        shutil.rmtree(sources, ignore_errors=True)
    print("%d case(s) failed" % failed if failed else "all cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
