#!/usr/bin/python3
"""A one-connection TCP server on 127.0.0.1 that plays a BBS for the line tests.

Prints "PORT <n>" when it listens, then serves one client and prints what it
saw as "LOG ..." lines and "DONE" at the end. Scenarios:

  bbs SEND                 telnet: opens the way PETSCII BBS servers do (WILL
                           ECHO, WILL SGA, DO TTYPE, DO NAWS, WILL BINARY, DO
                           BINARY, plus an option the client must refuse),
                           asks for the terminal type, repeats a request
                           (which must not be answered again), sends SEND
                           escaped, then logs every command the client sent.
  stream MODE SEND RECV    MODE raw, telnet (binary agreed) or text (binary
                           refused: CR NUL rules): sends SEND's bytes while
                           taking as many bytes from the client, then writes
                           them to RECV.
  close SEND               sends SEND's bytes, then closes normally.
  reset SEND               sends SEND's bytes, waits for one byte from the
                           client, then resets the connection.
  raw-ff                   raw data that begins with 0xFF 0xFB (IAC WILL):
                           a raw line must pass it untouched.
  segments COUNT           reads until COUNT bytes have come and logs the
                           size of each read ("READ n").
"""

import os
import signal
import socket
import struct
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from telnet_server import (BINARY, CHARSET, DO, ECHO, IAC, NAWS, SB, SE, SGA,  # noqa: E402
                           TTYPE, WILL, TelnetServerSide, start_reader)


def log(text):
    print("LOG " + text, flush=True)


def scenario_bbs(conn, send_path):
    side = TelnetServerSide(conn)
    start_reader(conn, side)
    for verb, option in ((WILL, ECHO), (WILL, SGA), (DO, TTYPE), (DO, NAWS), (WILL, BINARY),
                         (DO, BINARY), (DO, CHARSET)):
        side.send_command(verb, option)
    side.wait_for(lambda s: "WILL %d" % TTYPE in s.commands)
    conn.sendall(bytes([IAC, SB, TTYPE, 1, IAC, SE]))
    side.wait_for(lambda s: any(c.startswith("TTYPE IS") for c in s.commands))
    # A server that asks again for what is already agreed: no answer due.
    conn.sendall(bytes([IAC, WILL, ECHO]))
    side.wait_for(lambda s: s.client_binary and s.server_binary)
    with open(send_path, "rb") as f:
        conn.sendall(side.escape(f.read()))
    # The client sends "BYE" when it has everything; what came before it
    # shows whether the repeated request was answered.
    side.wait_for(lambda s: s.data.endswith(b"BYE"))
    with side.lock:
        for c in side.commands:
            log(c)
        log("DATA " + bytes(side.data).hex())


def scenario_stream(conn, mode, send_path, recv_path):
    with open(send_path, "rb") as f:
        payload = f.read()
    if mode == "raw":
        received = bytearray()
        done = threading.Event()

        def take():
            while len(received) < len(payload):
                chunk = conn.recv(65536)
                if not chunk:
                    break
                received.extend(chunk)
            done.set()

        threading.Thread(target=take, daemon=True).start()
        conn.sendall(payload)
        done.wait(60)
        data = bytes(received)
    else:
        side = TelnetServerSide(conn, binary_ok=(mode == "telnet"))
        start_reader(conn, side)
        if mode == "telnet":
            side.send_command(WILL, BINARY)
            side.send_command(DO, BINARY)
            side.wait_for(lambda s: s.client_binary and s.server_binary)
        else:
            # Refuses the client's binary requests; wait until it asked.
            side.wait_for(lambda s: "DO %d" % BINARY in s.commands
                          and "WILL %d" % BINARY in s.commands)
        conn.sendall(side.escape(payload))
        side.wait_for(lambda s: len(s.data) >= len(payload) or s.closed, timeout=60)
        with side.lock:
            data = bytes(side.data)
            log("BINARY client %s server %s" % (side.client_binary, side.server_binary))
    with open(recv_path, "wb") as f:
        f.write(data)
    log("RECEIVED %d" % len(data))


def scenario_close(conn, send_path):
    with open(send_path, "rb") as f:
        conn.sendall(f.read())
    conn.shutdown(socket.SHUT_WR)
    # Take what the client sent (negotiation, say) before closing: closing
    # with unread bytes would make the kernel reset the connection.
    conn.settimeout(0.3)
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass
    conn.close()


def scenario_reset(conn, send_path):
    with open(send_path, "rb") as f:
        conn.sendall(f.read())
    conn.recv(1)
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()


def main():
    signal.alarm(90)  # never outlive a broken test
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print("PORT %d" % server.getsockname()[1], flush=True)
    conn, _ = server.accept()
    conn.settimeout(60)
    name, args = sys.argv[1], sys.argv[2:]
    if name == "bbs":
        scenario_bbs(conn, *args)
    elif name == "stream":
        scenario_stream(conn, *args)
    elif name == "close":
        scenario_close(conn, *args)
        print("DONE", flush=True)
        return
    elif name == "reset":
        scenario_reset(conn, *args)
        print("DONE", flush=True)
        return
    elif name == "segments":
        count = int(args[0])
        got = 0
        while got < count:
            chunk = conn.recv(65536)
            if not chunk:
                break
            got += len(chunk)
            log("READ %d" % len(chunk))
    elif name == "raw-ff":
        conn.sendall(bytes([IAC, WILL, ECHO, 13, 0, IAC, IAC]) + b"END")
    try:
        conn.shutdown(socket.SHUT_WR)
    except OSError:
        pass
    print("DONE", flush=True)
    conn.close()


if __name__ == "__main__":
    main()
