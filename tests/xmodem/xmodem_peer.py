#!/usr/bin/python3
"""python3-xmodem on standard input and output, as the far end of a line.

usage: xmodem_peer.py send FILE xmodem|xmodem1k
       xmodem_peer.py recv FILE crc|checksum

Exits 0 when the library reports success, 1 otherwise.
"""
import logging
import os
import select
import sys

from xmodem import XMODEM

IN = sys.stdin.fileno()
OUT = sys.stdout.fileno()


def getc(size, timeout=1):
    data = b""
    while len(data) < size:
        ready, _, _ = select.select([IN], [], [], timeout)
        if not ready:
            return None
        chunk = os.read(IN, size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def putc(data, timeout=1):
    view = memoryview(data)
    while view:
        written = os.write(OUT, view)
        view = view[written:]
    return len(data)


def main():
    logging.disable(logging.CRITICAL)
    action, path, mode = sys.argv[1:4]
    if action == "send":
        modem = XMODEM(getc, putc, mode=mode)
        with open(path, "rb") as stream:
            ok = modem.send(stream, retry=16, timeout=10, quiet=True)
    else:
        modem = XMODEM(getc, putc)
        with open(path, "wb") as stream:
            ok = modem.recv(stream, crc_mode=1 if mode == "crc" else 0, retry=16, timeout=10,
                            quiet=True) is not None
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
