#!/usr/bin/python3
"""A telnet server on 127.0.0.1 that misbehaves, for the hostile-server tests.

Prints "PORT <n>" when it listens, serves one client for at most LIMIT
seconds (default 20) and exits. Behaviours:

  nop-flood     IAC NOP without end, as fast as the socket takes it
  sb-flood      IAC SB and then bytes, never an IAC SE
  ttype-noread  asks DO TTYPE and SB TTYPE SEND without end; never reads
  echo-noread   toggles WILL ECHO / WONT ECHO without end; never reads
  urgent        sends "BEFORE", then a Synch (IAC as urgent data, then
                DM), then "AFTER" and a CR, and keeps the line open
"""

import socket
import sys
import time

IAC, DM, NOP, SB, WILL, WONT, DO = 255, 242, 241, 250, 251, 252, 253
ECHO, TTYPE = 1, 24


def flood(conn, chunk, deadline):
    conn.settimeout(0.5)
    while time.monotonic() < deadline:
        try:
            conn.send(chunk)
        except socket.timeout:
            continue
        except OSError:
            return


def main():
    behaviour = sys.argv[1]
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if behaviour.endswith("noread"):
        # A small window: the client's answers back up at once.
        server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(limit)
    print("PORT %d" % server.getsockname()[1], flush=True)
    try:
        conn, _ = server.accept()
    except socket.timeout:
        return
    deadline = time.monotonic() + limit
    if behaviour == "nop-flood":
        flood(conn, bytes([IAC, NOP]) * 2048, deadline)
    elif behaviour == "sb-flood":
        conn.sendall(bytes([IAC, SB, TTYPE]))
        flood(conn, b"x" * 4096, deadline)
    elif behaviour == "ttype-noread":
        conn.sendall(bytes([IAC, DO, TTYPE]))
        flood(conn, bytes([IAC, SB, TTYPE, 1, IAC, 240]) * 512, deadline)
    elif behaviour == "echo-noread":
        flood(conn, bytes([IAC, WILL, ECHO, IAC, WONT, ECHO]) * 512, deadline)
    elif behaviour == "urgent":
        conn.sendall(b"\xc2\xc5\xc6\xcf\xd2\xc5")  # BEFORE, in PETSCII capitals
        time.sleep(0.3)
        conn.send(bytes([IAC]), socket.MSG_OOB)
        conn.sendall(bytes([DM]) + b"\xc1\xc6\xd4\xc5\xd2\r")  # AFTER
        conn.settimeout(0.2)
        while time.monotonic() < deadline:
            try:
                if not conn.recv(4096):
                    break
            except socket.timeout:
                continue
            except OSError:
                break
    conn.close()


if __name__ == "__main__":
    main()
