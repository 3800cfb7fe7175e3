#!/usr/bin/env bash
# tavzmd on its own terminal (-l - on a pty) ended by a signal that runs no
# destructor: a second SIGINT or SIGTERM while the first one's
# cancel is still under way. The open file it shares with the shell that started it
# must be left blocking and in the terminal mode it had, or the shell and
# the next command on that terminal break. One SIGINT (the normal end)
# is the reference; SIGHUP cancels as it does.
set -euo pipefail
work=$(mktemp -d /tmp/tavzmd-restore-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - "$TAVZMD" <<'PY'
import fcntl
import os
import signal
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.environ["TAVZMD_INTEROP"])
from pty_helpers import LIMIT, check, exit_code, wait_for  # noqa: E402

TAVZMD = sys.argv[1]


def signal_mask(pid, field):
    """A signal set of /proc/PID/status (SigPnd, ShdPnd, SigCgt), 0 once gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1], 16)
    except FileNotFoundError:
        pass
    return 0


def bit(signo):
    return 1 << (signo - 1)


def pending(pid, signo):
    return (signal_mask(pid, "SigPnd") | signal_mask(pid, "ShdPnd")) & bit(signo)


def run(name, signals, codes):
    master, slave = os.openpty()
    cooked = termios.tcgetattr(slave)
    with open(name + ".log", "w") as log:
        # The idle watch is off: only the signals end it.
        proc = subprocess.Popen([TAVZMD, "receive", "-p", "xmodem-crc", "--idle-timeout", "0",
                                 "-l", "-", name], stdin=slave, stdout=slave, stderr=log,
                                start_new_session=True)
        # Running: the shared open file non-blocking, the terminal raw, and
        # the handlers of the signals to come in place.
        running = wait_for(lambda: fcntl.fcntl(slave, fcntl.F_GETFL) & os.O_NONBLOCK
                           and not termios.tcgetattr(slave)[3] & termios.ICANON
                           and all(signal_mask(proc.pid, "SigCgt") & bit(s) for s in signals))
        check(running, "%s: non-blocking and raw while running" % name)
        if len(signals) > 1:
            # Held output keeps the first cancel's CAN from leaving, so the
            # process waits for it instead of ending before the second signal.
            termios.tcflow(slave, termios.TCOOFF)
        for s in signals:
            proc.send_signal(s)
            # Taken in: a signal sent now is not merged into this one, and
            # comes after its handler has run.
            wait_for(lambda: not pending(proc.pid, s))
        try:
            code = proc.wait(LIMIT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            code = "hung"
    check(code in codes, "%s: exit %s (expected %s)" % (name, code, codes))
    check(not fcntl.fcntl(slave, fcntl.F_GETFL) & os.O_NONBLOCK, "%s: left blocking" % name)
    check(termios.tcgetattr(slave) == cooked, "%s: terminal mode restored" % name)
    os.close(master)
    os.close(slave)


run("sigint", [signal.SIGINT], [1])
run("sigint_twice", [signal.SIGINT, signal.SIGINT], [128 + signal.SIGINT])
run("sigterm_twice", [signal.SIGTERM, signal.SIGTERM], [128 + signal.SIGTERM])
# A hang-up cancels as SIGTERM does: the transfer ends (exit 1), the
# line is restored.
run("sighup", [signal.SIGHUP], [1])
sys.exit(exit_code())
PY
