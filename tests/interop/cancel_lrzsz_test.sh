#!/usr/bin/env bash
# Our XMODEM and YMODEM cancel stops lrzsz's sx, rx, sb and rb: each runs a
# 400 KB transfer with tavzmd through the line relay at 115200 baud, tavzmd
# gets one SIGINT a second in, and the peer must end within a few seconds
# of it (a peer that saw too few CAN runs on to its own time-outs, tens of
# seconds). tavzmd's own end must say "cancelled" and what its bytes count;
# rz, a ZMODEM peer, is there for the count of a ZMODEM send (its cancel
# follows the relay's 64 KB in flight, about six seconds at this rate).
set -euo pipefail
exec /usr/bin/python3 - <<'EOF'
import os, re, signal, subprocess, sys, tempfile, time

TAVZMD = os.environ["TAVZMD"]
RELAY = os.path.join(os.environ["TAVZMD_TOOLS"], "line_relay")
# From our SIGINT to the peer's exit: the cancel's bytes cross the line in
# a few milliseconds, and the peer reads them at its next answer.
PEER_STOPS_WITHIN = 5.0

CASES = [
    # name, tavzmd's arguments, the peer's command, our summary (a cancelled
    # send says what its bytes count, and they are not 0)
    ("sx", "receive -p xmodem-1k --on-exists overwrite got.bin", "sx -q -k big.bin",
     r"^tavzmd: cancelled: 0 files, [1-9][0-9]* bytes[ (]"),
    ("rx", "send -p xmodem-1k big.bin", "rx -q -c got.bin",
     r"^tavzmd: cancelled: 0 files, [1-9][0-9]* bytes acknowledged[ (]"),
    ("sb", "receive -p ymodem -d in", "sb -q -k big.bin",
     r"^tavzmd: cancelled: 0 files, [1-9][0-9]* bytes[ (]"),
    ("rb", "send -p ymodem big.bin", "cd in && rb -q",
     r"^tavzmd: cancelled: 0 files, [1-9][0-9]* bytes acknowledged[ (]"),
    # A hang-up during a send: the cancel still goes on the line, and the
    # summary is printed.
    ("rb after SIGHUP", "send -p ymodem big.bin", "cd in && rb -q",
     r"^tavzmd: cancelled: 0 files, [1-9][0-9]* bytes acknowledged[ (]", 5.0, signal.SIGHUP),
    ("rz", "send big.bin", "cd in && rz -q",
     r"^tavzmd: cancelled: 0 files, [1-9][0-9]* bytes sent[ (]", 10.0),
]

failures = 0
for name, ours, peer, summary, *bound in CASES:
    with tempfile.TemporaryDirectory(prefix="tavzmd-cancel-") as work:
        os.mkdir(os.path.join(work, "in"))
        with open(os.path.join(work, "big.bin"), "wb") as f:
            f.write(os.urandom(400 * 1024))
        # The line outlives tavzmd, as a serial line does: the peer must
        # stop on our cancel, not on the end of its input.
        # (An asynchronous command's stdin is /dev/null unless it is given
        # one: the line is handed over as fd 3.)
        a = (f"exec 3<&0; {TAVZMD} {ours} --progress none <&3 3<&- 2>a.err & "
             "echo $! >a.pid.new; mv a.pid.new a.pid; wait $!; cat >/dev/null")
        b = f"({peer}) 2>b.err; echo $? >b.rc; date +%s.%N >b.done"
        relay = subprocess.Popen([RELAY, "--rate", "115200", "--timeout", "40", a, b],
                                 cwd=work, stderr=subprocess.DEVNULL)
        pid_file = os.path.join(work, "a.pid")
        while not os.path.exists(pid_file) or not open(pid_file).read().strip():
            time.sleep(0.05)
        time.sleep(1.5)
        os.kill(int(open(pid_file).read()), bound[1] if len(bound) > 1 else signal.SIGINT)
        signalled = time.time()
        relay.wait()
        done = os.path.join(work, "b.done")
        took = float(open(done).read()) - signalled if os.path.exists(done) else 999
        err = open(os.path.join(work, "a.err")).read()
        problems = []
        if took > (bound[0] if bound else PEER_STOPS_WITHIN):
            problems.append(f"the peer ran on {took:.1f} s after our cancel")
        if not re.search(summary, err, re.M):
            problems.append("our summary: " + err.strip().replace("\n", " | "))
        if problems:
            failures += 1
            print(f"FAIL {name}: " + "; ".join(problems))
        else:
            print(f"ok   {name}: stopped {took:.1f} s after our cancel")
sys.exit(1 if failures else 0)
EOF
