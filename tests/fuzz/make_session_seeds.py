#!/usr/bin/env python3
"""Writes the seed inputs of the session fuzz targets.

Each seed is two option bytes (see fuzz_session.h) and then what a sender
puts on the line: a ZMODEM sender's whole session for
zmodem_receive_session_fuzz, an XMODEM sender's blocks for
xmodem_receive_fuzz, a YMODEM batch for ymodem_receive_fuzz. The bytes are built here from the published protocols;
`from-trace` turns the peer's side of a `tavzmd --trace` dump (lrzsz's sz or
sx against `tavzmd receive`) into a seed.

  make_session_seeds.py                      write the built seeds
  make_session_seeds.py from-trace TRACE OUT ARRIVAL SESSION
"""
import os
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

ZPAD, ZDLE = 0x2A, 0x18
ZBIN, ZHEX, ZBIN32 = 0x41, 0x42, 0x43
ZRQINIT, ZFILE, ZFIN, ZDATA, ZEOF = 0, 4, 8, 10, 11
ZCRCE, ZCRCG, ZCRCQ, ZCRCW = 0x68, 0x69, 0x6A, 0x6B
CAN, SOH, STX, EOT = 0x18, 0x01, 0x02, 0x04

# The first option byte (fuzz_session.h): how the bytes arrive.
ONE_BYTE, PIECES, WHOLE = 0x00, 0x01, 0x04
SLOW_LINE, WAIT_FOR_ANSWERS = 0x08, 0x10
# The second: the choice in bits 0-2, and with this bit the receive
# recreates directories.
DIRS = 0x20
# Paths with directories: the first two are taken, the rest refused (the
# receive directory's "link" leads to its parent).
TREE_NAMES = (b"sub/a.bin", b"sub/deeper/b.bin", b"link/x", b"link", b"../x", b"a/../../x",
              b"/tmp/x", b"a//b", b"./a", b"C:x", b"sub\\x", b"sub/\x1b[2J")


def crc16(data, crc=0):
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
            out += bytes([ZDLE, b ^ 0x40])
        else:
            out.append(b)
    return bytes(out)


def position(n):
    return [n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF, (n >> 24) & 0xFF]


def hex_header(kind, p=(0, 0, 0, 0)):
    body = bytes([kind, *p])
    c = crc16(body)
    text = (body + bytes([c >> 8, c & 0xFF])).hex().encode()
    tail = b"\r\x8a" + (b"" if kind in (3, ZFIN) else b"\x11")
    return bytes([ZPAD, ZPAD, ZDLE, ZHEX]) + text + tail


def bin_header(kind, p=(0, 0, 0, 0), crc32=False):
    body = bytes([kind, *p])
    if crc32:
        c = zlib.crc32(body)
        check = c.to_bytes(4, "little")
        return bytes([ZPAD, ZDLE, ZBIN32]) + escape(body + check)
    c = crc16(body)
    return bytes([ZPAD, ZDLE, ZBIN]) + escape(body + bytes([c >> 8, c & 0xFF]))


def subpacket(data, end, crc32=False, damage=False):
    if crc32:
        check = zlib.crc32(data + bytes([end])).to_bytes(4, "little")
    else:
        c = crc16(data + bytes([end]))
        check = bytes([c >> 8, c & 0xFF])
    if damage:
        check = bytes([check[0] ^ 0x55]) + check[1:]
    return escape(data) + bytes([ZDLE, end]) + escape(check)


def file_info(name, size, files_left=1, bytes_left=None):
    if bytes_left is None:
        bytes_left = size
    info = "%d %o %o 0 %d %d" % (size, 0o15000000000, 0o100644, files_left, bytes_left)
    return name + b"\0" + info.encode() + b"\0"


def zmodem_file(name, data, crc32=False, chunk=256, ends=(ZCRCG,), start=0):
    """ZFILE with its information, then ZDATA from `start` (the receiver's
    ZRPOS) and the rest of the data, then ZEOF."""
    out = bin_header(ZFILE, crc32=crc32) + subpacket(file_info(name, len(data)), ZCRCW, crc32)
    out += bin_header(ZDATA, position(start), crc32)
    pieces = [data[i:i + chunk] for i in range(start, len(data), chunk)] or [b""]
    for i, piece in enumerate(pieces):
        last = i == len(pieces) - 1
        out += subpacket(piece, ZCRCE if last else ends[i % len(ends)], crc32)
    return out + bin_header(ZEOF, position(len(data)), crc32)


def zmodem_start():
    return b"rz\r" + hex_header(ZRQINIT)


def zmodem_end():
    return hex_header(ZFIN) + b"OO"


def sample(n, salt):
    # Every byte value, the escaped ones included, in an order of its own.
    return bytes((i * 37 + salt * 11 + (i >> 3)) & 0xFF for i in range(n))


def xmodem_block(number, data, crc, large=False, damage=False):
    size = 1024 if large else 128
    body = data[:size].ljust(size, b"\x1a")
    head = bytes([STX if large else SOH, number & 0xFF, ~number & 0xFF])
    if crc or large:
        c = crc16(body)
        check = bytes([c >> 8, c & 0xFF])
    else:
        check = bytes([sum(body) & 0xFF])
    if damage:
        check = bytes([check[0] ^ 0x55]) + check[1:]
    return head + body + check


def piece_sizes(seed):
    # The targets' piece generator (fuzz_line.h: Pieces).
    state = (seed * 2654435761 + 1) & 0xFFFFFFFF
    while True:
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        yield 1 + (state >> 16) % 64


def arrival_with_break_at(offset):
    """An arrival byte for pieces with waits for answers whose pieces end
    exactly `offset` bytes in, so that the peer waits there."""
    for seed in range(256):
        if not 1 <= seed & 7 <= 3 or not seed & WAIT_FOR_ANSWERS:
            continue
        done = 0
        sizes = piece_sizes(seed)
        while done < offset:
            done += next(sizes)
        if done == offset:
            return seed
    raise SystemExit("no arrival byte breaks at %d" % offset)


def options(arrival, session):
    return bytes([arrival, session])


def zmodem_session(*files):
    return zmodem_start() + b"".join(files) + zmodem_end()


def zmodem_seeds():
    # Small files in small subpackets: every byte of a seed costs a pass of
    # the loop in the one-byte deliveries, and more data adds no new paths.
    one = sample(300, 1)
    two = sample(120, 2)
    seeds = {}
    # One byte at a time; option 1 (overwrite).
    seeds["one_file_crc16"] = options(ONE_BYTE, 1) + zmodem_session(
        zmodem_file(b"one.bin", one, chunk=128))
    # CRC-32 headers and subpackets, every kind of subpacket end, in pieces.
    seeds["two_files_crc32"] = options(PIECES | WAIT_FOR_ANSWERS, 1) + zmodem_session(
        zmodem_file(b"a.bin", one, True, 64, (ZCRCG, ZCRCQ, ZCRCW)),
        zmodem_file(b"b.txt", two, True, 100))
    # The same name twice; option 0 asks and the dialog skips the second.
    seeds["same_name_skipped"] = options(PIECES + 1 | WAIT_FOR_ANSWERS, 0) + zmodem_session(
        zmodem_file(b"same", two), zmodem_file(b"same", two))
    # The same name twice, resumed (option 2): the second offer continues
    # where the first one ended.
    seeds["same_name_resumed"] = options(ONE_BYTE | SLOW_LINE, 2) + zmodem_session(
        zmodem_file(b"same", two[:50]), zmodem_file(b"same", two, start=50))
    # A damaged subpacket, then ZDATA again from where the good data ended.
    data = sample(200, 3)
    damaged = bin_header(ZFILE) + subpacket(file_info(b"damaged.bin", len(data)), ZCRCW)
    damaged += bin_header(ZDATA, position(0)) + subpacket(data[:100], ZCRCG)
    damaged += subpacket(data[100:], ZCRCE, damage=True)
    damaged += bin_header(ZDATA, position(100)) + subpacket(data[100:], ZCRCE)
    damaged += bin_header(ZEOF, position(len(data)))
    seeds["damaged_then_resent"] = options(ONE_BYTE, 1) + zmodem_session(damaged)
    # Names the receiver must not take as they are, then a good one.
    names = (b"../up.bin", b"/abs/path.bin", b"..", b"ctl\x01name", b"good.bin")
    seeds["names_reduced_or_refused"] = options(ONE_BYTE | SLOW_LINE, 1) + zmodem_session(
        *(zmodem_file(name, two[:20]) for name in names))
    # The sender cancels in the middle of the data.
    cut = zmodem_start() + zmodem_file(b"cut.bin", one)[:200]
    seeds["peer_cancels"] = options(ONE_BYTE, 1) + cut + bytes([CAN] * 8)
    # Paths with directories, taken into subdirectories or refused; the
    # same again without directories, reduced to their last components.
    tree = zmodem_session(*(zmodem_file(name, two[:20]) for name in TREE_NAMES))
    seeds["tree_names"] = options(PIECES | WAIT_FOR_ANSWERS, 1 | DIRS) + tree
    seeds["tree_names_resumed"] = options(ONE_BYTE, 2 | DIRS) + zmodem_session(
        zmodem_file(b"sub/same", two[:50]), zmodem_file(b"sub/same", two, start=50))
    seeds["tree_names_flat"] = options(PIECES | WAIT_FOR_ANSWERS, 1) + tree
    return seeds


def xmodem_seeds():
    data = sample(1300, 4)
    # The receiver answers the first EOT with a NAK; the sender sends another.
    end = bytes([EOT, EOT])
    seeds = {}
    seeds["sum_three_blocks"] = options(ONE_BYTE, 0) + b"".join(
        xmodem_block(n + 1, data[n * 128:], False) for n in range(3)) + end
    seeds["crc_two_blocks_pieces"] = options(PIECES + 1, 1) + xmodem_block(
        1, data, True) + xmodem_block(2, data[128:], True) + end
    seeds["one_k_then_128_whole"] = options(WHOLE, 2) + xmodem_block(
        1, data, True, True) + xmodem_block(2, data[1024:], True) + end
    # The ACK of block 1 was lost: the sender repeats it.
    block1 = xmodem_block(1, data, True)
    seeds["crc_block_repeated"] = options(ONE_BYTE | SLOW_LINE, 1) + block1 + block1 + \
        xmodem_block(2, data[128:], True) + end
    # A damaged block, the quiet the receiver waits for, the block again.
    bad = xmodem_block(1, data, True, damage=True)
    seeds["crc_damaged_then_resent"] = options(arrival_with_break_at(len(bad)), 1) + bad + \
        block1 + end
    seeds["sender_cancels"] = options(PIECES | WAIT_FOR_ANSWERS, 1) + block1 + bytes([CAN] * 3)
    return seeds


def ymodem_block0(text):
    return xmodem_block(0, text + bytes(128 - len(text)), True)


def ymodem_seeds():
    data = sample(1300, 6)
    end = bytes([EOT, EOT])
    batch_end = ymodem_block0(b"")
    one = ymodem_block0(b"one.bin\x001300 14354146400 100644 0 2 1310")
    two = ymodem_block0(b"two.bin\x0010")
    seeds = {}
    seeds["batch_of_two"] = options(PIECES + 1 | WAIT_FOR_ANSWERS, 1) + one + xmodem_block(
        1, data, True, True) + xmodem_block(2, data[1024:], True) + xmodem_block(
        3, data[1152:], True) + end + two + xmodem_block(1, data[:10], True) + end + batch_end
    seeds["streamed_whole"] = options(WHOLE, 5) + one + xmodem_block(
        1, data, True, True) + xmodem_block(2, data[1024:], True) + xmodem_block(
        3, data[1152:], True) + end + batch_end
    seeds["names_refused_or_reduced"] = options(ONE_BYTE | SLOW_LINE, 1) + ymodem_block0(
        b"..\x005") + xmodem_block(1, data[:5], True) + end + ymodem_block0(
        b"../../up.bin\x005") + xmodem_block(1, data[:5], True) + end + batch_end
    seeds["repeated_block0_then_cancel"] = options(ONE_BYTE, 1) + two + two + bytes([CAN] * 2)
    seeds["tree_names"] = options(PIECES | WAIT_FOR_ANSWERS, 1 | DIRS) + b"".join(
        ymodem_block0(name + b"\x005") + xmodem_block(1, data[:5], True) + end
        for name in TREE_NAMES) + batch_end
    return seeds


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def peer_bytes(trace):
    """The bytes the peer sent ('<' lines) of a --trace dump, in order."""
    # Each line: seconds in 12 columns, the direction, then 16 hex columns.
    out = bytearray()
    with open(trace, encoding="latin-1") as f:
        for line in f:
            if line[13:14] == "<":
                out += bytes.fromhex(line[15:15 + 48])
    return bytes(out)


def main(argv):
    if len(argv) == 6 and argv[1] == "from-trace":
        head = bytes([int(argv[4], 0), int(argv[5], 0)])
        with open(argv[3], "wb") as f:
            f.write(head + peer_bytes(argv[2]))
        return
    if len(argv) != 1:
        raise SystemExit(__doc__)
    for name, data in zmodem_seeds().items():
        write("zmodem_receive_session_fuzz", name, data)
    for name, data in xmodem_seeds().items():
        write("xmodem_receive_fuzz", name, data)
    for name, data in ymodem_seeds().items():
        write("ymodem_receive_fuzz", name, data)


if __name__ == "__main__":
    main(sys.argv)
