#!/usr/bin/env python3
"""Whole-process figures of each frontend: idle cost, start-up and a burst.

    bench/lightness.py BUILD_DIR [--seconds N] [--runs R] [--frontends LIST]
                       [--burst-kb K] [--rate BPS|full] [--smaps N]

For each frontend (headless, tty on a pseudo-terminal, sdl on a private Xvfb)
the kestrel binary is started against a local TCP server (127.0.0.1) with
--com1=tcp:... and a script that dumps the screen once the banner shows.

  idle   the server sends nothing; after a settling second the process is
         watched for N seconds (default 10): share of a core, wake-ups a
         second (voluntary context switches of every thread), threads, the
         peak resident set (VmHWM) and the resident set's file-backed and
         anonymous parts (RssFile, RssAnon). With --smaps the resident set
         of each file mapped (from /proc/PID/smaps, first run) is listed.
  start  exec to the first frame that shows the banner (the script's dump
         after `until`, which runs right after the frame is drawn).
  burst  the server sends K kilobytes (default 200) of the repository's
         PETSCII screens at once, ending in a marker the script waits for:
         CPU seconds per received MB, the share of the line's rate reached
         (bytes x bits per character / rate over the time from the first
         byte sent to the marker on screen; none at --rate full), megabytes a
         second over that time, and wake-ups a second.

Each figure is the median of R runs (default 3), with the range. Nothing here
asserts."""

import argparse
import glob
import os
import pty
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import fcntl
import termios

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MARKER = b"\x92\x8e\x93BURSTEND"


def proc_stat(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wakeups(pid):
    total = 0
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            with open(status) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def resident_by_file(pid):
    """kB resident per mapped file (anonymous mappings as [anon])."""
    sizes = {}
    name = "[anon]"
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if not fields[0].endswith(":"):
                name = os.path.basename(fields[5]) if len(fields) > 5 else "[anon]"
            elif fields[0] == "Rss:":
                sizes[name] = sizes.get(name, 0) + int(fields[1])
    return sizes


def status_field(pid, name):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split()[1]
    return "0"


class Server:
    """Accepts one caller; sends `payload` once `go` is set."""

    def __init__(self, payload=b""):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.sock.settimeout(30)
        self.port = self.sock.getsockname()[1]
        self.payload = payload
        self.go = threading.Event()
        self.sent_at = None
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        try:
            conn, _ = self.sock.accept()
        except OSError:
            return
        with conn:
            self.go.wait()
            if self.payload:
                self.sent_at = time.monotonic()
                conn.sendall(self.payload)
            self.stop.wait()

    def close(self):
        self.stop.set()
        self.go.set()
        self.sock.close()


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


class Program:
    def __init__(self, build, frontend, port, script, rate, display):
        argv = [os.path.join(build, "kestrel"), f"--frontend={frontend}",
                f"--com1=tcp:127.0.0.1:{port}", f"--script={script}", f"B{rate}"]
        env = dict(os.environ, KESTREL=build, TERM="xterm-256color", COLORTERM="truecolor")
        env.pop("WAYLAND_DISPLAY", None)
        if display:
            env["DISPLAY"] = display
        else:
            env.pop("DISPLAY", None)
        self.master = None
        self.started = time.monotonic()
        if frontend == "tty":
            pid, master = pty.fork()
            if pid == 0:
                os.chdir(os.path.dirname(script))
                os.execve(argv[0], argv, env)
            fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 80, 0, 0))
            self.pid = pid
            self.master = master
            self.reader = threading.Thread(target=self.drain, daemon=True)
            self.reader.start()
            self.popen = None
        else:
            self.popen = subprocess.Popen(argv, env=env, cwd=os.path.dirname(script),
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.pid = self.popen.pid

    def drain(self):
        while True:
            try:
                if not os.read(self.master, 65536):
                    return
            except OSError:
                return

    def end(self):
        try:
            os.kill(self.pid, 15)
        except ProcessLookupError:
            pass
        if self.popen:
            try:
                self.popen.wait(5)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait()
        else:
            for _ in range(500):
                done, _ = os.waitpid(self.pid, os.WNOHANG)
                if done:
                    break
                time.sleep(0.01)
            else:
                os.kill(self.pid, 9)
                os.waitpid(self.pid, 0)


def wait_file(path, limit_s):
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        if os.path.exists(path):
            return time.monotonic()
        time.sleep(0.0005)
    return None


def burst_payload(kb):
    samples = b"".join(open(p, "rb").read()
                       for p in sorted(glob.glob(os.path.join(ROOT, "tests/data/petscii/*.seq"))))
    data = b""
    while len(data) < kb * 1024:
        data += samples
    return data[:kb * 1024] + MARKER


def write_script(work, name, steps, outputs):
    """A script of `steps` that then keeps the program running (it is ended
    from here); the dumps it will write are removed first."""
    for old in outputs:
        if os.path.exists(old):
            os.remove(old)
    script = os.path.join(work, name + ".script")
    with open(script, "w") as f:
        f.write("\n".join(steps + ["wait 360000"]) + "\n")
    return script


def one_run(build, frontend, seconds, burst_kb, rate, display, work):
    figures = {}
    # Idle and start-up.
    server = Server()
    shown = os.path.join(work, "shown.json")
    script = write_script(work, "idle", ["until Alt-Z 3000", f"dump {shown}"], [shown])
    program = Program(build, frontend, server.port, script, rate, display)
    try:
        at = wait_file(shown, 15)
        figures["start_ms"] = (at - program.started) * 1000 if at else float("nan")
        time.sleep(1)
        cpu0, wake0, t0 = proc_stat(program.pid), wakeups(program.pid), time.monotonic()
        time.sleep(seconds)
        cpu1, wake1, t1 = proc_stat(program.pid), wakeups(program.pid), time.monotonic()
        figures["idle_cpu_pct"] = (cpu1 - cpu0) / (t1 - t0) * 100
        figures["idle_wakeups_s"] = (wake1 - wake0) / (t1 - t0)
        figures["threads"] = int(status_field(program.pid, "Threads"))
        figures["idle_rss_mb"] = int(status_field(program.pid, "VmHWM")) / 1024
        figures["idle_rss_file_mb"] = int(status_field(program.pid, "RssFile")) / 1024
        figures["idle_rss_anon_mb"] = int(status_field(program.pid, "RssAnon")) / 1024
        figures["smaps"] = resident_by_file(program.pid)
    finally:
        program.end()
        server.close()

    # The burst.
    payload = burst_payload(burst_kb)
    server = Server(payload)
    done = os.path.join(work, "done.json")
    ready = os.path.join(work, "ready.json")
    script = write_script(work, "burst", ["until Alt-Z 3000", f"dump {ready}",
                                          "until BURSTEND 100000", f"dump {done}"], [ready, done])
    program = Program(build, frontend, server.port, script, rate, display)
    try:
        wait_file(ready, 15)
        time.sleep(0.5)
        cpu0, wake0 = proc_stat(program.pid), wakeups(program.pid)
        server.go.set()
        at = wait_file(done, 1000)
        cpu1, wake1 = proc_stat(program.pid), wakeups(program.pid)
        elapsed = at - server.sent_at if at and server.sent_at else float("nan")
        megabytes = len(payload) / 1e6
        figures["burst_cpu_s_per_mb"] = (cpu1 - cpu0) / megabytes
        figures["burst_mb_s"] = megabytes / elapsed
        figures["burst_line_share"] = (len(payload) * 10 / int(rate) / elapsed
                                       if rate != "full" else float("nan"))
        figures["burst_wakeups_s"] = (wake1 - wake0) / elapsed
        figures["burst_rss_mb"] = int(status_field(program.pid, "VmHWM")) / 1024
    finally:
        program.end()
        server.close()
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--frontends", default="headless,tty,sdl")
    parser.add_argument("--burst-kb", type=int, default=200)
    parser.add_argument("--rate", default="38400", help="bit/s, or full")
    parser.add_argument("--smaps", type=int, default=0, metavar="N",
                        help="list the N files with the most resident kB")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    frontends = args.frontends.split(",")
    xvfb, display = (None, None)
    if "sdl" in frontends:
        xvfb, display = start_xvfb()
    keys = ["idle_cpu_pct", "idle_wakeups_s", "threads", "idle_rss_mb", "idle_rss_file_mb",
            "idle_rss_anon_mb", "start_ms",
            "burst_cpu_s_per_mb", "burst_mb_s", "burst_line_share", "burst_wakeups_s",
            "burst_rss_mb"]
    results = {}
    try:
        with tempfile.TemporaryDirectory() as work:
            for frontend in frontends:
                runs = [one_run(build, frontend, args.seconds, args.burst_kb, args.rate,
                                display if frontend == "sdl" else None, work)
                        for _ in range(args.runs)]
                results[frontend] = {k: [r[k] for r in runs] for k in keys}
                results[frontend]["smaps"] = runs[0]["smaps"]
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
    print(f"{'measure':<22}" + "".join(f"{f:>22}" for f in frontends))
    for k in keys:
        cells = []
        for f in frontends:
            values = results[f][k]
            cells.append(f"{statistics.median(values):.3g} ({min(values):.3g}-{max(values):.3g})")
        print(f"{k:<22}" + "".join(f"{c:>22}" for c in cells))
    for f in frontends if args.smaps else []:
        sizes = results[f]["smaps"]
        top = sorted(sizes.items(), key=lambda item: -item[1])[:args.smaps]
        print(f"\n{f}: resident kB by file ({len(sizes)} files, {sum(sizes.values())} kB)")
        for name, kb in top:
            print(f"  {kb:>6} {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
