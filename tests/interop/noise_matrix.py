#!/usr/bin/python3
"""The noise matrix: ZMODEM and XMODEM-1K through line_relay, tavzmd to
tavzmd and with lrzsz both ways, on a fast line with a 64 KiB buffer and
at 115200 baud, clean and with corruption, drops and a stall, several seeds.

  noise_matrix.py [--full]

Without --full: the cells the test run can afford. With --full: every
cell, six seeds, 1e-3 corruption, bursts, a 20 s stall and one lost frame
end as well, and lrzsz to lrzsz as the reference. Needs TAVZMD, TAVZMD_TOOLS (line_relay)
and TAVZMD_INTEROP (this folder).

Each cell ends one of four ways: intact (the file identical, for XMODEM
followed only by 0x1A fill, and both exits 0), failed (some exit not 0,
nothing claimed that is not so), wrong (a side exited 0 but the file is
not intact) or hung (the relay's time limit struck). The test passes when
no cell is wrong or hung and every clean cell is intact. Noisy cells that
fail are counted, not failed on: the summary per pairing is the measure.
"""
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

TAVZMD = os.environ["TAVZMD"]
RELAY = os.path.join(os.environ["TAVZMD_TOOLS"], "line_relay")

# Fast: a deep buffer as on a network or a USB adapter, where whatever a
# sender bursts after an error is still in flight. Slow: a serial line
# with a driver-sized buffer; the file is smaller so that a cell takes
# about nine seconds when clean.
LINES = {
    "fast": {"args": ["--buffer", "65536"], "size": 300000, "seconds": 0},
    "115200": {"args": ["--rate", "115200", "--buffer", "4096"], "size": 100000,
               "seconds": 100000 * 10 / 115200},
}

# Faults on both directions, except the stall, which stops the sender's
# data a third of the way into the file.
FAULTS = {
    "clean": lambda size: [],
    "corrupt 1e-5": lambda size: ["--corrupt", "1e-5"],
    "corrupt 1e-4": lambda size: ["--corrupt", "1e-4"],
    "corrupt 1e-3": lambda size: ["--corrupt", "1e-3"],
    "drop 1e-4": lambda size: ["--drop", "1e-4"],
    "burst 2e-5x16": lambda size: ["--burst", "2e-5:16"],
    "stall 3 s": lambda size: ["--a2b-stall-after", "%d:3" % (size // 3)],
    "stall 20 s": lambda size: ["--a2b-stall-after", "%d:20" % (size // 3)],
}
STALLS = {"stall 3 s": 3, "stall 20 s": 20}
# One lost byte: the ZDLE of the first ZCRCG frame end a third of the way
# into the sender's stream, found by a clean run that traces our side. Two
# subpackets then run together with the frame end's bytes as data; with a
# 16-bit CRC the whole still checks. ZMODEM on the fast line, with a
# tavzmd side to trace, in the full run.
LOST_FRAME_END = "lost frame end"
FAULTS[LOST_FRAME_END] = None
# The test run's cells, (protocol, line): faults, one seed each; chosen to
# end in about two minutes on two cores today. Left out for now: noise on
# the slow line but for the stall and the lightest corruption (each cell
# costs the line time again), and the XMODEM cells where a lost or damaged
# byte costs ten seconds (a hundred or more per cell). The 20 s stall of
# XMODEM is in: the receiver's silence NAKs cross the held block, and the
# copies they draw must not each get an ACK.
CTEST = {
    ("zmodem", "fast"): ["clean", "corrupt 1e-5", "corrupt 1e-4", "drop 1e-4", "stall 3 s"],
    ("zmodem", "115200"): ["clean", "corrupt 1e-5", "stall 3 s"],
    ("xmodem-1k", "fast"): ["clean", "corrupt 1e-5", "stall 3 s", "stall 20 s"],
    ("xmodem-1k", "115200"): ["clean", "stall 3 s"],
}
FULL_SEEDS = [1, 2, 3, 4, 5, 6]

ZSEND_T = TAVZMD + " send -q -l - f.bin"
ZRECV_T = "cd out && " + TAVZMD + " receive -q -l -"
XSEND_T = TAVZMD + " send -p xmodem-1k -q -l - f.bin"
XRECV_T = "cd out && " + TAVZMD + " receive -p xmodem-1k -q -l - f.bin"
# (protocol, pairing, sender, receiver, reference); lrzsz runs in the
# folder of its file, since it refuses absolute names.
PAIRINGS = [
    ("zmodem", "tavzmd>tavzmd", ZSEND_T, ZRECV_T, False),
    ("zmodem", "sz>tavzmd", "sz -q f.bin", ZRECV_T, False),
    ("zmodem", "tavzmd>rz", ZSEND_T, "cd out && rz -q", False),
    ("zmodem", "sz>rz", "sz -q f.bin", "cd out && rz -q", True),
    ("xmodem-1k", "tavzmd>tavzmd", XSEND_T, XRECV_T, False),
    ("xmodem-1k", "sx>tavzmd", "sx -q -k f.bin", XRECV_T, False),
    ("xmodem-1k", "tavzmd>rx", XSEND_T, "cd out && rx -q -c f.bin", False),
    ("xmodem-1k", "sx>rx", "sx -q -k f.bin", "cd out && rx -q -c f.bin", True),
]
# A side gives up after a minute of silence (our idle time-out, lrzsz's
# own limits); two such rounds and the line time on top still end a cell
# well inside its bound, and a cell past it is a hang.
SLACK = 150


def intact(protocol, want, path):
    if not os.path.exists(path):
        return "no file"
    with open(path, "rb") as f:
        got = f.read()
    if protocol == "zmodem":
        return None if got == want else "differs (%d of %d bytes)" % (len(got), len(want))
    fill = got[len(want):]
    if got[: len(want)] != want:
        return "differs (%d of %d bytes)" % (len(got), len(want))
    if fill.strip(b"\x1a") or len(fill) >= 1024:
        return "%d bytes after the end" % len(fill)
    return None


def frame_end(work, sender, receiver):
    """The sender's stream position of the ZDLE that opens a ZCRCG frame end."""
    if receiver == ZRECV_T:
        receiver, mark = receiver + " --trace ../probe.trace", " < "
    else:
        sender, mark = sender.replace(" f.bin", " --trace probe.trace f.bin"), " > "
    subprocess.run([RELAY, "--timeout", str(SLACK), sender + " 2>/dev/null",
                    receiver + " 2>/dev/null"], cwd=work, stderr=subprocess.DEVNULL)
    stream = bytearray()
    with open(os.path.join(work, "probe.trace")) as f:
        for row in f:
            if mark in row:
                stream += bytes.fromhex(row.split(mark)[1][:48])
    os.remove(os.path.join(work, "out", "f.bin"))
    return stream.find(b"\x18i", len(stream) // 3)


def run_cell(cell):
    protocol, pairing, sender, receiver, line, fault, seed = cell
    line_shape = LINES[line]
    size = line_shape["size"]
    bound = int(3 * line_shape["seconds"] + STALLS.get(fault, 0) + SLACK)
    work = tempfile.mkdtemp(prefix="tavzmd-noise-")
    try:
        os.mkdir(os.path.join(work, "out"))
        # The file too follows the seed, so that a cell can be run again as it was.
        want = random.Random("%s %d" % (line, seed)).randbytes(size)
        with open(os.path.join(work, "f.bin"), "wb") as f:
            f.write(want)
        args = [RELAY, "--timeout", str(bound), "--seed", str(seed)] + line_shape["args"]
        if fault == LOST_FRAME_END:
            args += ["--a2b-drop-at", str(frame_end(work, sender, receiver))]
        else:
            args += FAULTS[fault](size)
        started = time.monotonic()
        run = subprocess.run(args + [sender + " 2>a.log", receiver + " 2>../b.log"], cwd=work,
                             stderr=subprocess.PIPE, text=True)
        seconds = time.monotonic() - started
        codes = [l for l in run.stderr.splitlines() if l.startswith("line_relay: a=")]
        a, b = (codes[-1].split("a=")[1].split(" b=") if codes else ("?", "?"))
        problem = intact(protocol, want, os.path.join(work, "out", "f.bin"))
        if run.returncode & 4:
            outcome = "hung"
        elif problem and "0" in (a, b):
            outcome = "wrong"
        elif problem or run.returncode:
            outcome = "failed"
        else:
            outcome = "intact"
        logs = ""
        if outcome in ("hung", "wrong") or (outcome == "failed" and fault == "clean"):
            for log in ("a.log", "b.log"):
                with open(os.path.join(work, log), errors="replace") as f:
                    logs += "    %s: %s\n" % (log, " | ".join(f.read().splitlines()[-4:]))
            logs += "    relay: %s\n" % " | ".join(run.stderr.splitlines()[-4:])
        return cell, outcome, seconds, a, b, problem or "", logs
    finally:
        shutil.rmtree(work, ignore_errors=True)


def cut_cell(pairing_row):
    """A line cut half way into the file: how long each side takes to end."""
    protocol, pairing, sender, receiver, _ = pairing_row
    work = tempfile.mkdtemp(prefix="tavzmd-cut-")
    try:
        os.mkdir(os.path.join(work, "out"))
        with open(os.path.join(work, "f.bin"), "wb") as f:
            f.write(os.urandom(300000))
        started = time.monotonic()
        run = subprocess.run([RELAY, "--timeout", str(SLACK), "--rate", "115200",
                              "--a2b-cut-after", "50000", sender + " 2>/dev/null",
                              receiver + " 2>/dev/null"], cwd=work, stderr=subprocess.PIPE,
                             text=True)
        seconds = time.monotonic() - started
        codes = [l for l in run.stderr.splitlines() if l.startswith("line_relay: a=")]
        return "%-9s %-14s cut after 50000 bytes at 115200: ended in %5.1f s, %s" % (
            protocol, pairing, seconds, codes[-1][len("line_relay: "):] if codes else "?")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def cells(full):
    out = []
    for protocol, pairing, sender, receiver, reference in PAIRINGS:
        if reference and not full:
            continue
        for line in LINES:
            faults = list(FAULTS) if full else CTEST[(protocol, line)]
            if protocol != "zmodem" or line != "fast" or reference:
                faults = [f for f in faults if f != LOST_FRAME_END]
            for fault in faults:
                one = fault in ("clean", LOST_FRAME_END)
                for seed in (FULL_SEEDS if full and not one else [1]):
                    out.append((protocol, pairing, sender, receiver, line, fault, seed))
    # The slowest first, so that the pool's last minutes are not one long cell.
    out.sort(key=lambda c: (c[4] != "115200", "stall" not in c[5]))
    return out


def main():
    full = sys.argv[1:] == ["--full"]
    if sys.argv[1:] and not full:
        print(__doc__)
        return 2
    # Four at a time on two cores: the slow line's cells mostly wait on the
    # line, and a fast cell's outcome does not hang on the machine's speed.
    # The full run takes what there is.
    workers = max(4, os.cpu_count() or 4) if full else 4
    results = []
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for result in pool.map(run_cell, cells(full)):
            results.append(result)
    results.sort(key=lambda r: (r[0][0], r[0][1], r[0][4], list(FAULTS).index(r[0][5]), r[0][6]))

    print("%-9s %-14s %-6s %-14s %4s  %-7s %6s  %-7s %s" % (
        "protocol", "pairing", "line", "fault", "seed", "outcome", "s", "exits", "file"))
    bad = 0
    for cell, outcome, seconds, a, b, problem, logs in results:
        protocol, pairing, _, _, line, fault, seed = cell
        reference = any(p[1] == pairing and p[4] for p in PAIRINGS)
        gate = not reference and (outcome in ("wrong", "hung") or
                                  (fault == "clean" and outcome != "intact"))
        bad += gate
        print("%-9s %-14s %-6s %-14s %4d  %-7s %6.1f  a=%s b=%s %s%s" % (
            protocol, pairing, line, fault, seed, outcome, seconds, a, b, problem,
            "   <-- FAIL" if gate else ""))
        if logs:
            print(logs, end="")

    print()
    for protocol in ("zmodem", "xmodem-1k"):
        parts = []
        for pairing in dict.fromkeys(r[0][1] for r in results if r[0][0] == protocol):
            mine = [r for r in results if r[0][0] == protocol and r[0][1] == pairing]
            count = {k: sum(r[1] == k for r in mine) for k in ("intact", "failed", "wrong", "hung")}
            parts.append("%s %d of %d (failed %d, wrong %d, hung %d)" % (
                pairing, count["intact"], len(mine), count["failed"], count["wrong"],
                count["hung"]))
        print("%s ended intact with both exits 0 in: %s" % (protocol.upper(), "; ".join(parts)))

    print()
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for line in pool.map(cut_cell, [p for p in PAIRINGS if full or not p[4]]):
            print(line)

    print()
    print("%d cell(s) broke the rule" % bad if bad else "no cell wrong or hung, every clean cell intact")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
