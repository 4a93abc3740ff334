#!/usr/bin/python3
"""An XMODEM sender that fails part-way, for the fault tests.

  xmodem_remote.py telnet DATA BLOCKS   a telnet server on 127.0.0.1 (prints
                                        "PORT <n>"): agrees binary both ways,
                                        sends BLOCKS blocks of DATA, half of the
                                        next one, then resets the connection.
  xmodem_remote.py stdio DATA BLOCKS    the same on standard input and output,
                                        then kills itself with SIGKILL.

Blocks are 128-byte SOH blocks with the CRC the receiver asks for with "C"
(or the checksum after a NAK); a NAK repeats a block.
"""

import binascii
import os
import signal
import socket
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from telnet_server import BINARY, DO, WILL, TelnetServerSide, start_reader  # noqa: E402

SOH, EOT, ACK, NAK, CAN = 0x01, 0x04, 0x06, 0x15, 0x18


def block(number, payload, crc):
    data = payload.ljust(128, b"\x1a")
    head = bytes([SOH, number & 0xFF, 255 - (number & 0xFF)]) + data
    if crc:
        return head + struct.pack(">H", binascii.crc_hqx(data, 0))
    return head + bytes([sum(data) & 0xFF])


def serve(get, put, payload, blocks):
    """get() -> next received byte (blocks); put(bytes)."""
    while True:
        b = get()
        if b in (ord("C"), NAK):
            crc = b == ord("C")
            break
    number = 1
    while number <= blocks:
        put(block(number, payload[(number - 1) * 128:number * 128], crc))
        while True:
            b = get()
            if b == ACK:
                number += 1
                break
            if b == NAK:
                break
    nxt = block(number, payload[(number - 1) * 128:number * 128], crc)
    put(nxt[:len(nxt) // 2])


def telnet(payload, blocks):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print("PORT %d" % server.getsockname()[1], flush=True)
    conn, _ = server.accept()
    side = TelnetServerSide(conn)
    start_reader(conn, side)
    side.send_command(WILL, BINARY)
    side.send_command(DO, BINARY)
    side.wait_for(lambda s: s.client_binary and s.server_binary)
    taken = [0]

    def get():
        side.wait_for(lambda s: len(s.data) > taken[0] or s.closed, timeout=60)
        with side.lock:
            if len(side.data) <= taken[0]:
                raise SystemExit(1)
            taken[0] += 1
            return side.data[taken[0] - 1]

    serve(get, lambda data: conn.sendall(side.escape(data)), payload, blocks)
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()
    print("RESET", flush=True)


def stdio(payload, blocks):
    def get():
        b = os.read(0, 1)
        if not b:
            raise SystemExit(1)
        return b[0]

    def put(data):
        os.write(1, data)

    serve(get, put, payload, blocks)
    os.kill(os.getpid(), signal.SIGKILL)


def main():
    signal.alarm(60)  # never outlive a broken test
    mode, path, blocks = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(path, "rb") as f:
        payload = f.read()
    if mode == "telnet":
        telnet(payload, blocks)
    else:
        stdio(payload, blocks)


if __name__ == "__main__":
    main()
