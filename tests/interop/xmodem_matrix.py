#!/usr/bin/python3
"""The XMODEM interoperability matrix: tavzmd against lrzsz (sx, rx) and
against python3-xmodem (xmodem_python_peer.py), both directions, every
XMODEM form, files of 0, 1, 128, 1000 and 1,000,000 random bytes.

  xmodem_matrix.py lrzsz|python|pty

Needs TAVZMD (the tavzmd binary), TAVZMD_TOOLS (for pair_run) and
TAVZMD_INTEROP (this folder). Each case runs in a fresh temporary folder;
the received file must equal the original, allowing only 0x1A fill after
its end, and both processes must exit 0 within the time limit. Prints one
line per case and exits 1 if any failed.
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

TAVZMD = os.environ["TAVZMD"]
PAIR_RUN = os.path.join(os.environ["TAVZMD_TOOLS"], "pair_run")
PEER = os.path.join(os.environ["TAVZMD_INTEROP"], "xmodem_python_peer.py")

SIZES = [0, 1, 128, 1000, 1000000]
FORMS = ["xmodem", "xmodem-crc", "xmodem-1k"]
# The largest fill XMODEM may add: less than one 1024-byte block.
MAX_FILL = 1023
# Per case: a megabyte at 128-byte checksum blocks through a Python peer
# takes a few seconds; a hung side fails long before the ctest limit.
CASE_TIMEOUT = 90
# Two cases at a time keep a two-core machine busy without starving either side.
WORKERS = 2

# The peer's command for each of our forms; lrzsz wants relative names
# (it refuses absolute ones in its restricted mode).
LRZSZ_SEND = {"xmodem": "sx -q {f}", "xmodem-crc": "sx -q {f}", "xmodem-1k": "sx -q -k {f}"}
LRZSZ_RECV = {"xmodem": "rx -q {f}", "xmodem-crc": "rx -q -c {f}", "xmodem-1k": "rx -q -c {f}"}
PY_SEND = {
    "xmodem": PEER + " send {f} --mode xmodem",
    "xmodem-crc": PEER + " send {f} --mode xmodem",
    "xmodem-1k": PEER + " send {f} --mode xmodem1k",
}
PY_RECV = {
    "xmodem": PEER + " recv {f} --crc 0",
    "xmodem-crc": PEER + " recv {f} --crc 1",
    "xmodem-1k": PEER + " recv {f} --crc 1",
}


def same_up_to_fill(original, received):
    with open(original, "rb") as f:
        want = f.read()
    with open(received, "rb") as f:
        got = f.read()
    if got[: len(want)] != want:
        return "content differs"
    fill = got[len(want):]
    if fill.strip(b"\x1a"):
        return "bytes other than 0x1A after the end"
    if len(fill) > MAX_FILL:
        return "%d bytes of fill" % len(fill)
    return None


def run_case(case):
    name, peer_send, peer_recv, direction, form, size, pty = case
    # On a pty, lrzsz takes the terminal side (as on a remote host) and
    # tavzmd the master (as a terminal program would); tavzmd takes the
    # terminal side against the Python peer, which leaves the mode alone.
    peer_on_terminal = pty and name == "lrzsz"
    work = tempfile.mkdtemp(prefix="tavzmd-xm-")
    try:
        with open(os.path.join(work, "original"), "wb") as f:
            f.write(os.urandom(size))
        ours_log = "2>tavzmd.log"
        if direction == "send":
            ours = "%s send -p %s -l - --progress plain original %s" % (TAVZMD, form, ours_log)
            theirs = peer_recv[form].format(f="received")
        else:
            ours = "%s receive -p %s -l - --progress plain received %s" % (TAVZMD, form, ours_log)
            theirs = peer_send[form].format(f="original")
        theirs += " 2>peer.log"
        if pty:
            # A terminal program keeps the master open after the transfer; so
            # does this, until the other side has closed the terminal, lest
            # the hang-up swallow the last answer still on its way.
            if peer_on_terminal:
                ours = "%s; rc=$?; cat >/dev/null 2>&1; exit $rc" % ours
            else:
                theirs = "%s; rc=$?; cat >/dev/null 2>&1; exit $rc" % theirs
        pair = [theirs, ours] if peer_on_terminal else [ours, theirs]
        args = [PAIR_RUN, "--timeout", str(CASE_TIMEOUT)] + (["--pty"] if pty else [])
        run = subprocess.run(args + pair, cwd=work, stderr=subprocess.PIPE, text=True)
        problem = None
        if run.returncode != 0:
            problem = run.stderr.strip().splitlines()[-1] if run.stderr.strip() else "failed"
        elif not os.path.exists(os.path.join(work, "received")):
            problem = "no file received"
        else:
            problem = same_up_to_fill(os.path.join(work, "original"), os.path.join(work, "received"))
        label = "%s %s %s %d%s" % (name, direction, form, size, " pty" if pty else "")
        if problem:
            logs = ""
            for log in ("tavzmd.log", "peer.log"):
                path = os.path.join(work, log)
                if os.path.exists(path):
                    with open(path, errors="replace") as f:
                        logs += "  --- %s ---\n%s\n" % (log, f.read()[-1500:])
            return False, "FAIL %s: %s\n%s" % (label, problem, logs)
        return True, "ok   %s" % label
    finally:
        shutil.rmtree(work, ignore_errors=True)


def cases(which):
    peers = {"lrzsz": (LRZSZ_SEND, LRZSZ_RECV), "python": (PY_SEND, PY_RECV)}
    if which == "pty":
        # Through a terminal: the line discipline must stay out of the way.
        # lrzsz runs only as the sender there: its rx on a terminal drops
        # the last bytes it writes before exiting (its final ACK) and
        # sporadically times out waiting for blocks, whoever the sender is.
        ptys = [("python", d) for d in ("send", "receive")] + [("lrzsz", "receive")]
        return [(peer, peers[peer][0], peers[peer][1], d, form, size, True)
                for peer, d in ptys for form in ("xmodem", "xmodem-1k") for size in (1000, 1000000)]
    send, recv = peers[which]
    # python3-xmodem's receiver takes no EOT before a first block, so it
    # cannot receive an empty file from anyone (lrzsz's rx can).
    return [(which, send, recv, d, form, size, False)
            for d in ("send", "receive") for form in FORMS for size in SIZES
            if not (which == "python" and d == "send" and size == 0)]


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in ("lrzsz", "python", "pty"):
        print(__doc__)
        return 2
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        for ok, line in pool.map(run_case, cases(sys.argv[1])):
            print(line, flush=True)
            failed += not ok
    print("%d case(s) failed" % failed if failed else "all cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
