#!/usr/bin/env python3
"""Whole-program ZMODEM figures against the local test BBS over the modem,
on the real clock: a download (the BBS runs sz, the download starts by
itself) and an upload (Alt-T, ZMODEM, the BBS runs rz) of a file of random
bytes at SPEED (38400 bps unless given; "full" for full speed), over raw TCP
and over telnet.

    bench/zmodem_bbs.py BUILD_DIR [BYTES] [SPEED]

Prints per case the seconds from the BBS starting its program to the
program's exit, characters per second of file data, that over the line's
characters a second (at a numeric speed), and the terminal process's CPU
seconds and peak memory."""

import os
import random
import re
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PEER = os.path.join(ROOT, "tests", "scenario", "bbs_peer.py")
WELCOME = "Welcome to the Kestrel BBS"


def run_case(binary, size, upload, telnet, speed):
    work = tempfile.mkdtemp(prefix="kzb-")
    bbs = tempfile.mkdtemp(prefix="kzb-bbs-")
    data = random.Random(38400).randbytes(size)
    name = "bench.bin"
    if upload:
        open(os.path.join(work, name), "wb").write(data)
        program = "rz -q " + bbs
    else:
        open(os.path.join(bbs, name), "wb").write(data)
        program = "sz -q " + os.path.join(bbs, name)
    steps = ["answer", "expect \\r", "print \\x93\\x05" + WELCOME + "\\r", program, "wait-hangup"]
    peer = subprocess.Popen(["/usr/bin/python3", PEER, "--step-limit=600"]
                            + (["--telnet"] if telnet else []) + steps,
                            stdout=subprocess.PIPE, text=True)
    port = int(peer.stdout.readline().split()[1])
    times = {}

    def watch():
        for line in peer.stdout:
            times[line.split()[0]] = time.monotonic()

    watcher = threading.Thread(target=watch)
    watcher.start()
    script = ("wait 50\nkey Alt-D\nuntil NUMBER TO DIAL: 300\ntype 127.0.0.1:%d\nkey Enter\n"
              "until CONNECT 1500\nkey Space\nkey Enter\nuntil %s 1000\n" % (port, WELCOME))
    if upload:
        script += ("key Alt-T\nuntil TRANSFER PROTOCOL 300\ntype 4\nuntil UPLOAD FILE: 300\n"
                   "type %s\nkey Enter\nuntil 1 CHOSEN 300\nkey Enter\n" % name)
    else:
        script += "until ZMODEM DOWNLOAD 1000\n"
    script += "until TRANSFER COMPLETED 60000\n"
    open(os.path.join(work, "script.txt"), "w").write(script)
    result = subprocess.run(["/usr/bin/time", "-v", binary, "--frontend=headless",
                             "--script=" + os.path.join(work, "script.txt"), "B" + speed],
                            cwd=work, capture_output=True, text=True, timeout=900,
                            env=dict(os.environ, XDG_CONFIG_HOME=work))
    if result.returncode != 0:
        print(result.stdout[-2000:], result.stderr[-2000:])
    watcher.join(timeout=30)
    peer.wait(timeout=30)
    start, end = times.get("SAW"), times.get("RZ" if upload else "SZ")
    got = open(os.path.join(bbs if upload else work, name), "rb").read()
    cpu = sum(float(m) for m in re.findall(r"(?:User|System) time \(seconds\): ([\d.]+)",
                                           result.stderr))
    rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr)
    seconds = end - start if start and end else float("nan")
    cps = size / seconds
    share = "%5.1f%% of the line" % (100 * cps / (int(speed) / 10)) if speed.isdigit() else ""
    print("%-8s %-6s %8.3f s %10.0f cps %s cpu %5.2f s rss %s kB %s" % (
        "upload" if upload else "download", "telnet" if telnet else "raw", seconds, cps,
        share, cpu, rss.group(1) if rss else "?",
        "intact" if got == data else "DAMAGED"))


def main():
    binary = os.path.abspath(os.path.join(sys.argv[1], "kestrel"))
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 200000
    speed = sys.argv[3] if len(sys.argv) > 3 else "38400"
    for upload in (False, True):
        for telnet in (False, True):
            run_case(binary, size, upload, telnet, speed)


if __name__ == "__main__":
    main()
