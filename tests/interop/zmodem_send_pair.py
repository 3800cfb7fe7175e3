#!/usr/bin/python3
"""Runs two shell commands joined by one line and reports how both ended.

    zmodem_send_pair.py [--timeout S] socket 'CMD_A' 'CMD_B'
    zmodem_send_pair.py [--timeout S] pty    'CMD_A' 'CMD_B'

socket: each command gets one end of a socketpair as stdin and stdout.
pty: CMD_A gets the master side as stdin and stdout; in CMD_B the text
{pty} is replaced by the slave device's path (its stdin is /dev/null).
Prints "a=CODE b=CODE" and exits 0 only when both exited 0 in time; a
command still running at the time-out is killed and counts as 124.

The line stays up here until both have ended, as a terminal's line does
after a transfer: a last header that one side sends after the other has
exited goes nowhere, instead of killing its writer with SIGPIPE.
"""
import os
import pty
import signal
import socket
import subprocess
import sys
import time


def run(kind, cmd_a, cmd_b, timeout):
    if kind == "socket":
        a_end, b_end = socket.socketpair()
        a = subprocess.Popen(cmd_a, shell=True, stdin=a_end, stdout=a_end,
                             start_new_session=True)
        b = subprocess.Popen(cmd_b, shell=True, stdin=b_end, stdout=b_end,
                             start_new_session=True)
    else:
        master, slave = pty.openpty()
        path = os.ttyname(slave)
        b = subprocess.Popen(cmd_b.replace("{pty}", path), shell=True,
                             stdin=subprocess.DEVNULL, start_new_session=True)
        a = subprocess.Popen(cmd_a, shell=True, stdin=master, stdout=master,
                             start_new_session=True)
    deadline = time.monotonic() + timeout
    codes = []
    for p in (a, b):
        left = max(0.1, deadline - time.monotonic())
        try:
            codes.append(p.wait(timeout=left))
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)  # the shell and what it runs
            p.wait()
            codes.append(124)
    if kind == "socket":
        a_end.close()
        b_end.close()
    else:
        os.close(master)
        os.close(slave)
    print("a=%d b=%d" % tuple(codes))
    return 0 if codes == [0, 0] else 1


def main(argv):
    timeout = 60.0
    if len(argv) > 2 and argv[1] == "--timeout":
        timeout = float(argv[2])
        argv = argv[:1] + argv[3:]
    if len(argv) != 4 or argv[1] not in ("socket", "pty"):
        sys.stderr.write(__doc__)
        return 2
    return run(argv[1], argv[2], argv[3], timeout)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
