"""What the shell tests that drive tavzmd on a pty from Python share: the
time limit, the ok/FAIL lines with their count, and waiting on a condition
or for a text on a descriptor. A test's heredoc imports it from
$TAVZMD_INTEROP and ends with sys.exit(exit_code())."""
import os
import select
import termios
import time

# Long enough for a start on a loaded machine; a hung tavzmd fails the test.
LIMIT = 30
_failures = 0


def check(ok, what):
    global _failures
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    _failures += not ok


def exit_code():
    return 1 if _failures else 0


def wait_for(condition, limit=LIMIT):
    """True once `condition()` holds, polled every 10 ms; False after `limit` s."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.01)
    return False


def is_raw(fd):
    """The terminal on `fd` reads without line editing."""
    return not termios.tcgetattr(fd)[3] & termios.ICANON


def read_until(fd, text, limit=LIMIT):
    """What `fd` gives until `text` is in it, it ends, or `limit` s pass."""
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
