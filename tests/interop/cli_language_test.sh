#!/usr/bin/env bash
# One language on the screen: the main paths of the tool (a batch received
# with the existing-file question answered on the terminal, a batch sent,
# a receive whose sender never starts and that times out) run under C and
# under ja_JP.UTF-8 against lrzsz. Under C nothing shown is other than
# ASCII; under ja_JP.UTF-8 no word of English is left beside the names,
# numbers, units, protocol and option names, and no question mark stands
# in for a character. The help stays English.
set -uo pipefail
work=$(mktemp -d /tmp/tavzmd-language-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# ja_JP.UTF-8 from the system (scripts/install-deps.sh generates it), or
# built here where it is missing.
ja_env=(LC_ALL= LANG=ja_JP.UTF-8)
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  mkdir locales
  localedef -i ja_JP -f UTF-8 locales/ja_JP.UTF-8 2>/dev/null ||
    { echo "FAIL ja_JP.UTF-8 is missing and cannot be built"; exit 1; }
  ja_env+=(LOCPATH="$work/locales")
fi

/usr/bin/python3 - "$TAVZMD" "${ja_env[@]}" <<'PY'
import os
import re
import socket
import subprocess
import sys

sys.path.insert(0, os.environ["TAVZMD_INTEROP"])
from pty_helpers import LIMIT, check, exit_code, read_until  # noqa: E402

TAVZMD = sys.argv[1]
JA = dict(a.split("=", 1) for a in sys.argv[2:])


def free_port():
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def run(env, args, peer, answers=(), prompt=b""):
    """tavzmd ARGS on a listening line with `peer` (a socat address) connected to
    it, on a terminal of its own; each of `answers` typed after `prompt`.
    Returns the exit code, stderr and what the terminal showed."""
    port = free_port()
    master, slave = os.openpty()
    slave_name = os.ttyname(slave)

    def with_terminal():
        os.setsid()
        os.dup2(os.open(slave_name, os.O_RDWR), 0)

    log = open("stderr.log", "wb")
    tool = subprocess.Popen([TAVZMD] + args + ["-l", "listen:127.0.0.1:%d" % port],
                            stderr=log, env=env, preexec_fn=with_terminal)
    other = subprocess.Popen(
        ["socat", "TCP:127.0.0.1:%d,retry=100,interval=0.1" % port, peer],
        stderr=subprocess.DEVNULL)
    shown = b""
    for answer in answers:
        shown += read_until(master, prompt)
        os.write(master, answer)
    try:
        code = tool.wait(LIMIT)
    except subprocess.TimeoutExpired:
        tool.kill()
        code = "hung"
    try:
        other.wait(LIMIT)
    except subprocess.TimeoutExpired:
        other.kill()
    shown += read_until(master, b"\0", 0.2)
    log.close()
    os.close(master)
    os.close(slave)
    return code, open("stderr.log", "rb").read(), shown


def lines(data):
    text = data.replace(b"\x1b[K", b"").decode("utf-8", "replace")
    return [l for l in re.split(r"[\r\n]+", text) if l.strip()]


# What may stay as it is in every language: the tool's name, the files,
# protocols, units, keys, the answer hint and the choices' numbers.
KEPT = re.compile(r"tavzmd|one|two|quiet|ZMODEM|YMODEM|XMODEM|KiB|MiB|B/s|\bB\b|Ctrl-C|\bOK\b|"
                  r"y/N|on-exists|overwrite|/dev/\w+")
JAPANESE = re.compile(r"[\u3040-\u30ff\u4e00-\u9fff]")


def paths(env):
    """Every path's exit code and shown text, under `env`."""
    for name in ("one", "two", "quiet"):
        with open(name, "wb") as f:
            f.write(os.urandom(3000 if name == "one" else 70000))
    os.makedirs("in", exist_ok=True)
    for f in os.listdir("in"):
        os.remove("in/" + f)
    with open("in/one", "wb") as f:
        f.write(b"old")
    # The question about in/one: first no choice at all, then skip it.
    received = run(env, ["receive", "--progress", "plain", "-d", "in"], "EXEC:sz -q one two",
                   [b"9\n", b"6\n"], prompt=b": ")
    got = open("in/two", "rb").read() == open("two", "rb").read() if os.path.exists("in/two") else False
    sent = run(env, ["send", "--progress", "plain", "one", "two"], "SYSTEM:cd out && rz -q")
    timed = run(env, ["receive", "--progress", "plain", "--idle-timeout", "2", "-d", "in"],
                "EXEC:sleep 4")
    return {"receive": received, "send": sent, "time-out": timed}, got


os.makedirs("out", exist_ok=True)
c_env = dict(os.environ, LC_ALL="C")
c_env.pop("LANGUAGE", None)
ja_env = dict(os.environ, **JA)
ja_env.pop("LANGUAGE", None)
if not ja_env.get("LC_ALL"):
    ja_env.pop("LC_ALL", None)

for label, env in (("C", c_env), ("ja_JP.UTF-8", ja_env)):
    for f in os.listdir("out"):
        os.remove("out/" + f)
    results, got = paths(env)
    check(got, "%s: the second file of the batch arrived intact" % label)
    check(open("out/two", "rb").read() == open("two", "rb").read(),
          "%s: the sent batch arrived intact" % label)
    codes = {k: v[0] for k, v in results.items()}
    check(codes == {"receive": 0, "send": 0, "time-out": 1}, "%s: exit codes %s" % (label, codes))
    everything = b"".join(err + shown for _, err, shown in results.values())
    if label == "C":
        check(all(b < 0x80 for b in everything),
              "C: only ASCII: %r" % [l for l in lines(everything) if not l.isascii()])
        text = everything.decode()
        for english in ("choice: ", "Please answer with one", "completed: 2 files", "1 skipped",
                        "file 2 of 2", "waiting for the sender", "nothing received or sent for 2 s",
                        "timed out: nothing received or sent for 2 s"):
            check(english in text, "C: %r is shown" % english)
    else:
        english = [l for l in lines(everything) if re.search(r"[A-Za-z]{2,}", KEPT.sub("", l))]
        check(not english, "ja: no English words: %s" % english)
        check(b"?" not in everything,
              "ja: no question marks: %s" % [l for l in lines(everything) if "?" in l])
        ours = [l for _, err, _ in results.values() for l in lines(err)
                if l.startswith("tavzmd:")]
        check(ours and all(JAPANESE.search(l) for l in ours),
              "ja: each message of ours is Japanese: %s" % ours)
        text = everything.decode()
        for japanese in ("番号を選んでください: ", "完了: 2 ファイル", "ファイル 2/2",
                         "送信側の開始を待っています", "タイムアウト"):
            check(japanese in text, "ja: %r is shown" % japanese)
    # The exact byte count stands right after the files in both.
    summary = lines(results["send"][1])[-1]
    check(re.search(r": 2 [^,]+, 73000 ", summary) is not None, "%s: exact bytes: %s" % (label, summary))

help_text = subprocess.run([TAVZMD, "--help"], env=ja_env, capture_output=True).stdout
check(help_text.isascii(), "the help stays English under ja_JP.UTF-8")
sys.exit(exit_code())
PY
