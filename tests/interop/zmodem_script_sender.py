#!/usr/bin/env python3
"""A scripted ZMODEM sender on stdin/stdout, for receive tests that need a
sender doing what lrzsz's does not: the offer (ZFILE) as a hex header. Its framing is its own (own CRC-16 and
escaping), so it shares no mistake with the library.

  zmodem_script_sender.py [--hex-zfile] FILE...

Each FILE is offered with its size, files left and bytes left; the data goes
in binary CRC-16 frames. Exits 0 when every file was asked for from 0 and acknowledged and
the session ended with ZFIN, 1 otherwise (the reason on stderr).
"""
import argparse
import os
import select
import sys
import time

ZPAD, ZDLE = 0x2A, 0x18
ZRQINIT, ZRINIT, ZFILE, ZFIN, ZRPOS, ZDATA, ZEOF = 0, 1, 4, 8, 9, 10, 11
ZCRCE, ZCRCG, ZCRCW = 0x68, 0x69, 0x6B
ANSWER_S = 20


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def escape(data):
    out = bytearray()
    for b in data:
        if b in (ZDLE, 0x10, 0x11, 0x13, 0x90, 0x91, 0x93):
            out += bytes((ZDLE, b ^ 0x40))
        else:
            out.append(b)
    return bytes(out)


def fields(type_, pos):
    return bytes((type_,)) + pos.to_bytes(4, "little")


def hex_header(type_, pos=0):
    body = fields(type_, pos)
    crc = crc16(body)
    digits = (body + bytes((crc >> 8, crc & 0xFF))).hex().encode()
    return b"**\x18B" + digits + b"\r\x8a\x11"


def bin_header(type_, pos=0):
    body = fields(type_, pos)
    crc = crc16(body)
    return b"*\x18A" + escape(body + bytes((crc >> 8, crc & 0xFF)))


def subpacket(data, end):
    crc = crc16(data + bytes((end,)))
    return escape(data) + bytes((ZDLE, end)) + escape(bytes((crc >> 8, crc & 0xFF)))


class Line:
    def __init__(self):
        self.pending = bytearray()

    def send(self, data):
        os.write(1, data)

    def header(self):
        """The next hex header from the receiver: (type, position)."""
        deadline = time.monotonic() + ANSWER_S
        while True:
            at = self.pending.find(b"**\x18B")
            if at >= 0 and len(self.pending) >= at + 18:
                raw = bytes.fromhex(self.pending[at + 4:at + 18].decode("ascii"))
                del self.pending[:at + 18]
                if crc16(raw[:5]) == int.from_bytes(raw[5:7], "big"):
                    return raw[0], int.from_bytes(raw[1:5], "little")
                continue
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([0], [], [], left)[0]:
                sys.exit("script sender: no answer from the receiver")
            chunk = os.read(0, 4096)
            if not chunk:
                sys.exit("script sender: the line closed")
            self.pending += chunk

    def expect(self, wanted, what):
        type_, pos = self.header()
        # A ZRINIT repeated (the answer to ZRQINIT after the first) asks
        # for nothing new.
        while type_ == ZRINIT and wanted != ZRINIT:
            type_, pos = self.header()
        if type_ != wanted:
            sys.exit("script sender: %s: got frame type %d at %d" % (what, type_, pos))
        return pos


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--hex-zfile", action="store_true")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    contents = [open(f, "rb").read() for f in args.files]
    line = Line()
    line.send(b"rz\r" + hex_header(ZRQINIT))
    line.expect(ZRINIT, "start")
    left = sum(len(c) for c in contents)
    for i, (name, data) in enumerate(zip(args.files, contents)):
        info = ("%s\0%d 0 100644 0 %d %d\0" % (os.path.basename(name), len(data),
                                                len(contents) - i, left)).encode()
        left -= len(data)
        offer = hex_header(ZFILE) if args.hex_zfile else bin_header(ZFILE)
        line.send(offer + subpacket(info, ZCRCW))
        pos = line.expect(ZRPOS, "offer of " + name)
        if pos != 0:
            sys.exit("script sender: %s asked for from %d" % (name, pos))
        frame = bin_header(ZDATA, 0)
        for at in range(0, len(data), 1024):
            end = ZCRCE if at + 1024 >= len(data) else ZCRCG
            frame += subpacket(data[at:at + 1024], end)
        if not data:
            frame += subpacket(b"", ZCRCE)
        line.send(frame + hex_header(ZEOF, len(data)))
        line.expect(ZRINIT, "end of " + name)
    line.send(hex_header(ZFIN))
    line.expect(ZFIN, "session end")
    line.send(b"OO")
    return 0


if __name__ == "__main__":
    sys.exit(main())
