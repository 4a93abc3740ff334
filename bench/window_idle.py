#!/usr/bin/env python3
"""CPU of an idle window: the kestrel binary on a private Xvfb with the
terminal screen up and nothing arriving, over SECONDS (default 10).

    bench/window_idle.py BUILD_DIR [SECONDS]

Prints the share of one core the process used."""

import os
import subprocess
import sys
import tempfile
import time


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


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


def main():
    build = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, KESTREL=build)
    env.pop("WAYLAND_DISPLAY", None)
    with tempfile.TemporaryDirectory() as work:
        program = subprocess.Popen([os.path.join(build, "kestrel"), "--com1=exec:cat > /dev/null"],
                                   cwd=work, env=env, stdout=subprocess.DEVNULL,
                                   start_new_session=True)
        try:
            time.sleep(3)  # the window is up, the banner shown
            before = cpu_seconds(program.pid)
            time.sleep(seconds)
            used = cpu_seconds(program.pid) - before
            print(f"idle window: {used:.3f} s of CPU in {seconds:.0f} s = "
                  f"{100 * used / seconds:.2f}% of a core")
        finally:
            program.terminate()
            program.wait()
            server.terminate()
            server.wait()


if __name__ == "__main__":
    main()
