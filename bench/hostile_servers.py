#!/usr/bin/env python3
"""The kestrel binary against each server of tests/lines/hostile_server.py
(telnet: line, 38400 bit/s, headless): CPU share and peak memory over
SECONDS (default 5), then the time from Alt-X and y to the end, and the
time from SIGTERM to the end.

    bench/hostile_servers.py BINARY [SECONDS]
"""

import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "tests", "lines", "hostile_server.py")
BEHAVIOURS = ["nop-flood", "sb-flood", "ttype-noread", "echo-noread", "urgent"]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def start_server(behaviour, limit):
    server = subprocess.Popen(["/usr/bin/python3", SERVER, behaviour, str(limit)],
                              stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline().split()[1])
    return server, port


def run(binary, behaviour, seconds, ending):
    """CPU share, peak RSS (KB) and seconds from the ending to the exit."""
    server, port = start_server(behaviour, seconds + 30)
    work = tempfile.mkdtemp()
    args = [binary, "--frontend=headless", f"--com1=telnet:127.0.0.1:{port}", "B38400"]
    if ending == "alt-x":
        script = os.path.join(work, "script.txt")
        centiseconds = int(seconds * 100)
        with open(script, "w") as f:
            f.write(f"wait {centiseconds}\nkey Alt-X\ntype y\nwait 6000\n")
        args.append(f"--script={script}")
    # The settings the program keeps at exit stay in the scratch directory.
    env = dict(os.environ, XDG_CONFIG_HOME=work)
    env.pop("DISPLAY", None)
    program = subprocess.Popen(args, cwd=work, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    start = time.monotonic()
    time.sleep(seconds)
    cpu = cpu_seconds(program.pid) / (time.monotonic() - start)
    rss = peak_rss_kb(program.pid)
    ended_from = time.monotonic()
    if ending == "sigterm":
        program.terminate()
    try:
        program.wait(timeout=60)
        took = time.monotonic() - ended_from
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()
        took = float("inf")
    server.kill()
    server.wait()
    return cpu, rss, took


def main():
    binary = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    print(f"{'server':14} {'CPU':>6} {'peak RSS':>10} {'Alt-X y':>9} {'SIGTERM':>9}")
    for behaviour in BEHAVIOURS:
        cpu, rss, alt_x = run(binary, behaviour, seconds, "alt-x")
        _, rss2, term = run(binary, behaviour, seconds, "sigterm")
        print(f"{behaviour:14} {cpu * 100:5.1f}% {max(rss, rss2) / 1024:8.1f}MB "
              f"{alt_x:8.2f}s {term:8.2f}s", flush=True)


if __name__ == "__main__":
    main()
