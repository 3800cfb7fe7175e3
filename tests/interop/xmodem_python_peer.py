#!/usr/bin/python3
"""Runs Debian's python3-xmodem as an XMODEM peer over stdin/stdout.

  xmodem_python_peer.py send FILE [--mode xmodem|xmodem1k]
  xmodem_python_peer.py recv FILE [--crc 0|1]

Exits 0 when the library reports success, 1 otherwise. Run it with
/usr/bin/python3: that is the interpreter the Debian package is built for.
"""
import argparse
import logging
import os
import select
import sys

from xmodem import XMODEM

IN_FD = sys.stdin.fileno()
OUT_FD = sys.stdout.fileno()


def getc(size, timeout=1):
    """Exactly `size` bytes, or None when they do not arrive in time."""
    data = b""
    while len(data) < size:
        ready, _, _ = select.select([IN_FD], [], [], timeout)
        if not ready:
            return None
        chunk = os.read(IN_FD, size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def putc(data, timeout=1):
    del timeout  # a socketpair or pty never holds a write back for long
    view = memoryview(data)
    while view:
        written = os.write(OUT_FD, view)
        view = view[written:]
    return len(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("direction", choices=["send", "recv"])
    parser.add_argument("file")
    parser.add_argument("--mode", default="xmodem", choices=["xmodem", "xmodem1k"])
    parser.add_argument("--crc", type=int, default=1, choices=[0, 1])
    args = parser.parse_args()
    logging.basicConfig(stream=sys.stderr, level=logging.WARNING)

    modem = XMODEM(getc, putc, mode=args.mode)
    if args.direction == "send":
        with open(args.file, "rb") as stream:
            ok = modem.send(stream, retry=16, timeout=10)
    else:
        with open(args.file, "wb") as stream:
            ok = modem.recv(stream, crc_mode=args.crc, retry=16, timeout=10) is not None
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
