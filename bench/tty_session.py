#!/usr/bin/env python3
"""Whole-process figures of the terminal frontend: bytes written to the
terminal per second while PETSCII screens arrive at 38400 bps, bytes and CPU
while the screen is idle.

    bench/tty_session.py BUILD_DIR [SECONDS]

Runs BUILD_DIR/kestrel --frontend=tty on a pseudo-terminal of 80x30 with COM1
playing the repository's sample screens (repeated) at 38400 bps, then with a
line that sends nothing."""

import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run(binary, line_word, seconds, settle):
    pid, master = pty.fork()
    if pid == 0:
        env = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        os.execve(binary, [binary, "--frontend=tty", "--com1=" + line_word, "B38400"], env)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 80, 0, 0))

    def read_for(duration):
        total = 0
        end = time.monotonic() + duration
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return total
            ready, _, _ = select.select([master], [], [], left)
            if ready:
                try:
                    total += len(os.read(master, 65536))
                except OSError:
                    return total

    read_for(settle)  # start-up and the banner
    cpu0 = cpu_seconds(pid)
    written = read_for(seconds)
    cpu = cpu_seconds(pid) - cpu0
    os.kill(pid, 15)
    read_for(0.5)
    os.waitpid(pid, 0)
    os.close(master)
    return written / seconds, cpu / seconds


def main():
    build = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    binary = os.path.join(build, "kestrel")
    data = os.path.join(ROOT, "tests/data/petscii")
    samples = sorted(os.path.join(data, n) for n in os.listdir(data) if n.endswith(".seq"))
    stream = b"".join(open(p, "rb").read() for p in samples)
    path = os.path.join(build, "tty-session-stream.seq")
    with open(path, "wb") as f:
        # Enough for the whole measurement at 3840 bytes a second.
        f.write(stream * (int(3840 * (seconds + 5) / max(len(stream), 1)) + 1))

    drawing, drawing_cpu = run(binary, "file:" + path, seconds, 1.0)
    idle, idle_cpu = run(binary, "loopback", seconds, 1.0)
    print(f"drawing at 38400 bps: {drawing:.0f} bytes/s to the terminal, CPU {100 * drawing_cpu:.1f}%")
    print(f"idle:                 {idle:.0f} bytes/s to the terminal, CPU {100 * idle_cpu:.1f}%")


if __name__ == "__main__":
    main()
