#!/usr/bin/python3
"""A strict YMODEM receiver that behaves as boot loaders commonly do, as a
test peer for senders: the line is stdin/stdout, the files go to DIR.

  ymodem_bootloader.py [--eot nak-first|ack] DIR

It asks only with "C" (CRC-16, no "G", no checksum fall-back), repeating it
while it waits for a block 0. Every character must come within 2 s. Of
block 0 it reads only the name and the size; the file is written cut to
that size (with no size, the blocks are kept whole). After the data, it
NAKs the first EOT and ACKs the second (--eot nak-first, the default), or
ACKs the first (--eot ack); then it asks "C" for the next block 0 and ends
on an empty one. A block with a bad CRC, bad number or bad complement is
NAKed; a repeat of the block just taken is ACKed and dropped. When it gives
up (too many errors or time-outs, a block out of order, a name it will not
write) it sends three CAN and exits 1; a CAN from the sender ends it with 1
too. Exits 0 once the batch has ended.
"""
import argparse
import os
import select
import sys

SOH, STX, EOT, ACK, NAK, CAN = 0x01, 0x02, 0x04, 0x06, 0x15, 0x18
ASK = b"C"
# The time-out per character that boot loaders commonly use.
CHAR_TIMEOUT = 2.0
# Bad blocks and silences in a row before it gives up: 20 s of silence
# while it waits for a sender, bounded for the tests.
MAX_ERRORS = 10


class GiveUp(Exception):
    pass


def crc16(data):
    """CRC-16/XMODEM: polynomial 0x1021, initial value 0."""
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


class Line:
    def __init__(self):
        self.pending, self.at = b"", 0

    def byte(self, timeout=CHAR_TIMEOUT):
        """The next byte, or None after `timeout` seconds of silence."""
        if self.at == len(self.pending):
            ready, _, _ = select.select([0], [], [], timeout)
            if not ready:
                return None
            self.pending, self.at = os.read(0, 4096), 0
            if not self.pending:
                raise GiveUp("the line closed")
        self.at += 1
        return self.pending[self.at - 1]

    def purge(self):
        """Drops what arrives until the line has been quiet for a second,
        so a NAK answers a whole damaged block, not a piece of it."""
        self.at = len(self.pending)
        while self.byte(1.0) is not None:
            self.at = len(self.pending)

    @staticmethod
    def send(data):
        try:
            os.write(1, data)
        except OSError as error:
            raise GiveUp("the line closed (%s)" % error.strerror) from error


def read_block(line, header):
    """The rest of a block after its SOH/STX: (number, data), or None when
    it is damaged or a character came too late."""
    size = 128 if header == SOH else 1024
    rest = []
    for _ in range(size + 4):
        value = line.byte()
        if value is None:
            return None
        rest.append(value)
    number, complement = rest[0], rest[1]
    data = bytes(rest[2 : 2 + size])
    if number ^ complement != 0xFF or crc16(data) != (rest[-2] << 8 | rest[-1]):
        return None
    return number, data


def next_block(line, ask):
    """Waits for a block, an EOT or a CAN, sending `ask` on each silence and
    NAK on each damaged block. Returns ("block", number, data) or ("eot",)."""
    errors = 0
    while errors < MAX_ERRORS:
        header = line.byte()
        if header in (SOH, STX):
            block = read_block(line, header)
            if block is not None:
                return ("block",) + block
            line.purge()
            line.send(bytes([NAK]))
            errors += 1
        elif header == EOT:
            return ("eot",)
        elif header == CAN:
            if line.byte() == CAN:
                raise GiveUp("the sender cancelled")
        elif header is None:
            line.send(ask)
            errors += 1
        # Any other byte is noise between blocks: skipped, as boot loaders do.
    raise GiveUp("too many errors or time-outs")


def header_fields(data):
    """The name and size of a block 0; the rest of it is not read."""
    name, _, rest = data.partition(b"\0")
    size_field = rest.split(b"\0", 1)[0].split(b" ", 1)[0]
    return name.decode("latin-1"), int(size_field) if size_field.isdigit() else None


def receive_file(line, directory, name, size, eot_mode):
    if "/" in name or name in (".", "..") or any(ord(c) < 0x20 for c in name):
        raise GiveUp("refused name %r" % name)
    expected, written = 1, 0
    line.send(ASK)
    with open(os.path.join(directory, name), "wb") as out:
        while True:
            # Until the first block comes the sender waits for a "C".
            event = next_block(line, ASK if expected == 1 else bytes([NAK]))
            if event[0] == "eot":
                break
            _, number, data = event
            if number == (expected - 1) & 0xFF:
                line.send(bytes([ACK]))  # our ACK was lost: the block again
                continue
            if number != expected & 0xFF:
                raise GiveUp("block %d where %d was due" % (number, expected & 0xFF))
            if size is not None:
                data = data[: max(0, size - written)]
            out.write(data)
            written += len(data)
            expected += 1
            line.send(bytes([ACK]))
    if eot_mode == "nak-first":
        line.send(bytes([NAK]))
        if line.byte() != EOT:
            raise GiveUp("no second EOT")
    line.send(bytes([ACK]))
    if size is not None and written != size:
        raise GiveUp("%s: %d bytes of %d" % (name, written, size))


def receive_batch(line, directory, eot_mode):
    while True:
        line.send(ASK)
        event = next_block(line, ASK)
        if event[0] != "block" or event[1] != 0:
            raise GiveUp("a block 0 was due")
        name, size = header_fields(event[2])
        line.send(bytes([ACK]))
        if not name:
            return
        receive_file(line, directory, name, size, eot_mode)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--eot", choices=("nak-first", "ack"), default="nak-first")
    parser.add_argument("dir")
    args = parser.parse_args()
    line = Line()
    try:
        receive_batch(line, args.dir, args.eot)
    except GiveUp as reason:
        try:
            Line.send(bytes([CAN, CAN, CAN]))
        except GiveUp:
            pass  # the line is gone: nobody to tell
        print("ymodem_bootloader: %s" % reason, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
