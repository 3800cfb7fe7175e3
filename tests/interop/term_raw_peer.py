#!/usr/bin/env python3
"""A program that writes what looks like a sender's start on its terminal,
raw as a sender's, and then records what it is sent: the peer of the
auto-start tests of `tavzmd term`. Usage: term_raw_peer.py OUT SECONDS TEXT
It writes TEXT (with \\r\\n and \\x18 as written), then reads its terminal
until SECONDS pass or an "x" arrives, and writes what it read to OUT."""
import os
import select
import sys
import termios
import time
import tty

out, seconds, text = sys.argv[1], float(sys.argv[2]), sys.argv[3]
saved = termios.tcgetattr(0)
tty.setraw(0)
os.write(1, text.encode().decode("unicode_escape").encode("latin-1"))
got = b""
end = time.time() + seconds
while time.time() < end and b"x" not in got:
    ready, _, _ = select.select([0], [], [], 0.05)
    if ready:
        got += os.read(0, 1024)
termios.tcsetattr(0, termios.TCSADRAIN, saved)
with open(out, "wb") as f:
    f.write(got)
print("peer-done")
