#!/usr/bin/env bash
# The existing-file question on the user's terminal while the data line is
# elsewhere (TCP here): an answer that is none of the choices asks again,
# "cancel" ends the transfer as cancelled, the old file untouched; "skip"
# passes over the file alone, and "backup" keeps the old file as a backup.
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

sys.path.insert(0, os.environ["TAVZMD_INTEROP"])
from pty_helpers import LIMIT, check, exit_code, read_until  # noqa: E402

TAVZMD = sys.argv[1]


def run(answers):
    """One receive of `original` onto in/original = "old", answering the
    question with each of `answers` in turn; its exit code and summary."""
    with open("in/original", "wb") as f:
        f.write(b"old")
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
    shown = []
    for answer in answers:
        shown.append(read_until(master, b"choice: "))
        os.write(master, answer)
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
    os.close(master)
    os.close(slave)
    return code, open("receive.log").read(), shown


original = open("original", "rb").read()
code, summary, shown = run([b"9\n", b"4\n"])
check(b"choice: " in shown[0], "the question is asked on the terminal")
check(b"5 " in shown[0] and b"6 " in shown[0], "backup and skip are offered: %r" % shown[0])
check(b"numbers shown" in shown[1], "an answer that is no choice asks again")
check(code == 1, "cancel: exit %s" % code)
check("tavzmd: cancelled:" in summary, "cancel: summary: %r" % summary)
check(open("in/original", "rb").read() == b"old", "cancel: the old file is untouched")

code, summary, _ = run([b"6\n"])
check(code == 0, "skip: exit %s" % code)
check("1 skipped" in summary, "skip: summary: %r" % summary)
check(open("in/original", "rb").read() == b"old", "skip: the old file is untouched")

code, summary, _ = run([b"5\n"])
check(code == 0, "backup: exit %s" % code)
check(open("in/original", "rb").read() == original, "backup: the new file took the name")
check(open("in/original.BAK", "rb").read() == b"old", "backup: the old file is kept as original.BAK")
sys.exit(exit_code())
PY
