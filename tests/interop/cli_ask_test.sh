#!/usr/bin/env bash
# The existing-file question on the user's terminal while the data line is
# elsewhere (TCP here): an answer that is none of the choices asks again,
# and "cancel" ends the transfer as cancelled, the old file untouched.
set -euo pipefail
work=$(mktemp -d /tmp/tavzmd-ask-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 20000 /dev/urandom > original
mkdir in
printf 'old' > in/original

/usr/bin/python3 - "$TAVZMD" <<'PY'
import os
import select
import socket
import subprocess
import sys
import time

TAVZMD = sys.argv[1]
LIMIT = 30
failures = 0


def check(ok, what):
    global failures
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    failures += not ok


def read_until(fd, text, limit=LIMIT):
    got = b""
    deadline = time.monotonic() + limit
    while text not in got and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                got += os.read(fd, 4096)
            except OSError:
                break
    return got


probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()

master, slave = os.openpty()
slave_name = os.ttyname(slave)


def with_terminal():
    os.setsid()
    fd = os.open(slave_name, os.O_RDWR)  # becomes the controlling terminal
    os.dup2(fd, 0)


log = open("receive.log", "w")
receiver = subprocess.Popen(
    [TAVZMD, "receive", "--progress", "none", "-d", "in", "-l", "listen:127.0.0.1:%d" % port],
    stderr=log, preexec_fn=with_terminal)
sender = subprocess.Popen(
    ["socat", "TCP:127.0.0.1:%d,retry=100,interval=0.1" % port, "EXEC:sz -q original"],
    stderr=subprocess.DEVNULL)

shown = read_until(master, b"choice: ")
check(b"choice: " in shown, "the question is asked on the terminal")
os.write(master, b"9\n")
again = read_until(master, b"choice: ")
check(b"numbers shown" in again, "an answer that is no choice asks again")
os.write(master, b"4\n")
try:
    code = receiver.wait(LIMIT)
except subprocess.TimeoutExpired:
    receiver.kill()
    code = "hung"
try:
    sender.wait(LIMIT)
except subprocess.TimeoutExpired:
    sender.kill()
log.close()
summary = open("receive.log").read()
check(code == 1, "cancel: exit %s" % code)
check("tavzmd: cancelled:" in summary, "cancel: summary: %r" % summary)
check(open("in/original", "rb").read() == b"old", "cancel: the old file is untouched")
sys.exit(1 if failures else 0)
PY
