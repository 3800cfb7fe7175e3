#!/usr/bin/env bash
# tavzmd on its own terminal (-l - on a pty, as on a remote host under a
# terminal emulator): the terminal is raw while the transfer runs and gets
# its mode back after a normal end, a cancelling SIGINT, two SIGINTs,
# SIGHUP (a cancel) and a typed cancel (Ctrl-C is a byte there; six Ctrl-X
# cancel). A python3-xmodem sender plays the terminal emulator's side.
set -euo pipefail
work=$(mktemp -d /tmp/tavzmd-term-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 20000 /dev/urandom > original

/usr/bin/python3 - "$TAVZMD" <<'PY'
import os
import select
import signal
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.environ["TAVZMD_INTEROP"])
from pty_helpers import LIMIT, check, exit_code, is_raw, wait_for  # noqa: E402

from xmodem import XMODEM

TAVZMD = sys.argv[1]


def start(out):
    """tavzmd receiving on a fresh pty's terminal side, stderr to a file."""
    master, slave = os.openpty()
    cooked = termios.tcgetattr(slave)
    log = open(out + ".log", "w")
    proc = subprocess.Popen([TAVZMD, "receive", "-p", "xmodem-crc", "-l", "-", out],
                            stdin=slave, stdout=slave, stderr=log, start_new_session=True)
    return master, slave, cooked, proc, log


def finish(master, slave, cooked, proc, log, name, codes):
    try:
        code = proc.wait(LIMIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        code = "hung"
    check(code in codes, "%s: exit %s (expected %s)" % (name, code, codes))
    check(termios.tcgetattr(slave) == cooked, "%s: terminal mode restored" % name)
    log.close()
    os.close(master)
    os.close(slave)


# A normal end: the whole file through the terminal.
master, slave, cooked, proc, log = start("received")
check(wait_for(lambda: is_raw(slave)), "normal: raw while running")
seen_raw = []


def getc(size, timeout=1):
    data = b""
    deadline = time.monotonic() + timeout
    while len(data) < size and time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], max(0, deadline - time.monotonic()))
        if ready:
            data += os.read(master, size - len(data))
    return data if len(data) == size else None


def putc(data, timeout=1):
    seen_raw.append(not termios.tcgetattr(slave)[3] & termios.ICANON)
    os.write(master, data)
    return len(data)


with open("original", "rb") as f:
    sent = XMODEM(getc, putc, mode="xmodem1k").send(f, retry=8, timeout=10)
check(sent, "normal: the sender finished")
check(all(seen_raw), "normal: raw during the whole transfer")
finish(master, slave, cooked, proc, log, "normal", [0])
with open("original", "rb") as a, open("received", "rb") as b:
    want = a.read()
    got = b.read()
check(got[:len(want)] == want and not got[len(want):].strip(b"\x1a"), "normal: file intact")

# One SIGINT cancels the transfer (exit 1); two end the process at once
# (exit 1 if the cancel won the race, 130 otherwise); SIGHUP cancels as
# SIGTERM does.
for name, signals, codes in (("SIGINT", [signal.SIGINT], [1]),
                             ("SIGINT twice", [signal.SIGINT, signal.SIGINT], [1, 130]),
                             ("SIGTERM", [signal.SIGTERM], [1]),
                             ("SIGHUP", [signal.SIGHUP], [1])):
    out = name.replace(" ", "_")
    master, slave, cooked, proc, log = start(out)
    check(wait_for(lambda: is_raw(slave)), "%s: raw while running" % name)
    for s in signals:
        proc.send_signal(s)
    finish(master, slave, cooked, proc, log, name, codes)

# Typed on its own terminal, Ctrl-C is a byte of the line and stops
# nothing; Ctrl-X six times is the protocols' cancel (as --help says).
master, slave, cooked, proc, log = start("typed")
check(wait_for(lambda: is_raw(slave)), "typed: raw while running")
os.write(master, b"\x03")
time.sleep(0.5)
check(proc.poll() is None, "typed: Ctrl-C alone leaves the transfer running")
os.write(master, b"\x18" * 6)
finish(master, slave, cooked, proc, log, "typed Ctrl-X", [1])
with open("typed.log") as f:
    check("cancelled by the peer" in f.read(), "typed: Ctrl-X six times cancels")

# On the master side of a pty tavzmd is the terminal program: the mode is
# the other side's, and tavzmd leaves it alone (restoring its own idea of it
# at exit would put the other side back into line mode mid-transfer).
master, slave = os.openpty()
attrs = termios.tcgetattr(slave)
attrs[3] &= ~(termios.ICANON | termios.ECHO)  # the other side's own raw-ish mode
termios.tcsetattr(slave, termios.TCSANOW, attrs)
theirs = termios.tcgetattr(slave)
with open("master.log", "w") as log:
    proc = subprocess.Popen([TAVZMD, "receive", "-p", "xmodem-crc", "--idle-timeout", "1", "-l",
                             "-", "master_side"], stdin=master, stdout=master, stderr=log,
                            start_new_session=True)
    time.sleep(0.3)
    check(termios.tcgetattr(slave) == theirs, "master side: mode untouched while running")
    try:
        code = proc.wait(LIMIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        code = "hung"
check(code == 1, "master side: the silent peer ends it (exit %s)" % code)
check(termios.tcgetattr(slave) == theirs, "master side: mode untouched after the end")
os.close(master)
os.close(slave)

sys.exit(exit_code())
PY
