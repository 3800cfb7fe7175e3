#!/usr/bin/python3
"""A scripted YMODEM sender on stdin/stdout, for offers no common sender
makes: block 0 carries the name and size field exactly as given.

  ymodem_offers.py [--damage-first] [--damage-end] OFFER...

Each OFFER is NAME:SIZEFIELD:COUNT: block 0 holds NAME, NUL, SIZEFIELD
(any text, even empty), and COUNT data bytes follow (byte i is i % 251) in
1K blocks, the last filled with 0x1A, then EOT. A receiver that asks with
"G" gets the blocks without waiting for ACKs. --damage-first and
--damage-end send the first block 0, or the empty one that ends the batch,
once with a bad CRC first: the receiver must ask for it again. Exits 0 when every
block was answered as the protocol says, 1 otherwise (2 s for each answer).
"""
import os
import select
import sys

SOH, STX, EOT, ACK, NAK, CAN = 1, 2, 4, 6, 0x15, 0x18


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def block(number, data, size):
    data = data + bytes([0x1A if number else 0]) * (size - len(data))
    crc = crc16(data)
    start = STX if size == 1024 else SOH
    return bytes([start, number & 0xFF, 0xFF - (number & 0xFF)]) + data + bytes([crc >> 8, crc & 0xFF])


def read_byte(timeout=2.0):
    ready, _, _ = select.select([0], [], [], timeout)
    if not ready:
        sys.exit("ymodem_offers: no answer")
    got = os.read(0, 1)
    if not got:
        sys.exit("ymodem_offers: the line closed")
    return got[0]


def send(data):
    os.write(1, data)


def wait_for(wanted):
    while True:
        c = read_byte()
        if c in wanted:
            return c
        if c == CAN:
            sys.exit("ymodem_offers: cancelled")


def exchange(data, stream):
    """Sends one block until it is acknowledged (in the stream: once)."""
    for _ in range(10):
        send(data)
        if stream:
            return
        if wait_for((ACK, NAK)) == ACK:
            return
    sys.exit("ymodem_offers: too many NAKs")


def damaged(data):
    """Sends a block 0 with its CRC broken; the receiver must ask again."""
    send(data[:-1] + bytes([data[-1] ^ 0xFF]))
    if wait_for((ACK, NAK, ord("C"), ord("G"))) == ACK:
        sys.exit("ymodem_offers: a damaged block 0 was acknowledged")


def main():
    args = sys.argv[1:]
    damage_first = "--damage-first" in args
    damage_end = "--damage-end" in args
    offers = [a for a in args if not a.startswith("--")]
    ask = wait_for((ord("C"), ord("G")))
    stream = ask == ord("G")
    for i, offer in enumerate(offers):
        name, size_field, count = offer.rsplit(":", 2)
        info = name.encode() + b"\0" + size_field.encode()
        header = block(0, info, 128 if len(info) < 128 else 1024)
        if damage_first and i == 0:
            damaged(header)
        exchange(header, False)
        wait_for((ord("C"), ord("G")))
        payload = bytes(i % 251 for i in range(int(count)))
        for n, at in enumerate(range(0, len(payload), 1024), start=1):
            exchange(block(n, payload[at:at + 1024], 1024), stream)
        send(bytes([EOT]))
        while wait_for((ACK, NAK)) != ACK:
            send(bytes([EOT]))
        wait_for((ord("C"), ord("G")))
    end = block(0, b"", 128)
    if damage_end:
        damaged(end)
    exchange(end, False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
