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

import signal
import socket
import struct
import sys
import threading

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA, TTYPE, NAWS, CHARSET = 0, 1, 3, 24, 31, 42
NAMES = {WILL: "WILL", WONT: "WONT", DO: "DO", DONT: "DONT"}


def log(text):
    print("LOG " + text, flush=True)


class TelnetServerSide:
    """Decodes what the client sends and answers it as a simple server."""

    def __init__(self, conn, binary_ok=True):
        self.conn = conn
        self.binary_ok = binary_ok
        self.offered = set()  # (verb, option) we sent and have not seen answered
        self.commands = []  # every command the client sent, in order
        self.data = bytearray()
        self.state = "data"
        self.sub = bytearray()
        self.verb = 0
        self.client_binary = False  # the client sends binary
        self.server_binary = False  # we send binary
        self.cr = False
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)

    def send_command(self, verb, option):
        self.offered.add((verb, option))
        self.conn.sendall(bytes([IAC, verb, option]))

    def feed(self, chunk):
        with self.lock:
            for b in chunk:
                self._byte(b)
            self.changed.notify_all()

    def _byte(self, b):
        if self.state == "data":
            if b == IAC:
                self.state = "iac"
            else:
                self._data(b)
        elif self.state == "iac":
            if b == IAC:
                self.state = "data"
                self._data(IAC)
            elif b in NAMES:
                self.verb = b
                self.state = "option"
            elif b == SB:
                self.sub = bytearray()
                self.state = "sub"
            else:
                self.state = "data"
        elif self.state == "option":
            self.state = "data"
            self._command(self.verb, b)
        elif self.state == "sub":
            if b == IAC:
                self.state = "subiac"
            else:
                self.sub.append(b)
        elif self.state == "subiac":
            if b == SE:
                self.state = "data"
                self._subnegotiation(bytes(self.sub))
            else:
                self.sub.append(b)
                self.state = "sub"

    def _data(self, b):
        if not self.client_binary:
            if self.cr and b == 0:
                self.cr = False
                return
            self.cr = b == 13
        self.data.append(b)

    def _command(self, verb, option):
        self.commands.append("%s %d" % (NAMES[verb], option))
        # Answers to what we offered are acknowledgements, never answered.
        expected = {WILL: DO, WONT: DO, DO: WILL, DONT: WILL}[verb]
        if (expected, option) in self.offered:
            self.offered.discard((expected, option))
            if verb == WILL and option == BINARY:
                self.client_binary = True
            if verb == DO and option == BINARY:
                self.server_binary = True
            return
        # The client's own requests.
        if verb == WILL:
            if option == BINARY and self.binary_ok:
                self.client_binary = True
                self.conn.sendall(bytes([IAC, DO, option]))
            elif option in (SGA,) :
                self.conn.sendall(bytes([IAC, DO, option]))
            else:
                self.conn.sendall(bytes([IAC, DONT, option]))
        elif verb == DO:
            if option == BINARY and self.binary_ok:
                self.server_binary = True
                self.conn.sendall(bytes([IAC, WILL, option]))
            elif option in (SGA,):
                self.conn.sendall(bytes([IAC, WILL, option]))
            else:
                self.conn.sendall(bytes([IAC, WONT, option]))

    def _subnegotiation(self, payload):
        if payload[:2] == bytes([TTYPE, 0]):
            self.commands.append("TTYPE IS " + payload[2:].decode("latin-1"))
        elif payload[:1] == bytes([NAWS]) and len(payload) == 5:
            w, h = struct.unpack(">HH", payload[1:])
            self.commands.append("NAWS %d %d" % (w, h))
        else:
            self.commands.append("SB " + payload.hex())

    def escape(self, data):
        out = bytearray()
        for b in data:
            out.append(b)
            if b == IAC:
                out.append(IAC)
            elif b == 13 and not self.server_binary:
                out.append(0)
        return bytes(out)

    def wait_for(self, predicate, timeout=20):
        with self.lock:
            return self.changed.wait_for(lambda: predicate(self), timeout)


def reader(conn, side):
    while True:
        try:
            chunk = conn.recv(65536)
        except OSError:
            break
        if not chunk:
            break
        side.feed(chunk)
    with side.lock:
        side.closed = True
        side.changed.notify_all()


def start_reader(conn, side):
    side.closed = False
    t = threading.Thread(target=reader, args=(conn, side), daemon=True)
    t.start()
    return t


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
