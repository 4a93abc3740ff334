"""The server side of telnet for the Python test peers.

TelnetServer is the codec alone: bytes from the client in, data and replies
out; what the server offers; the data rules for what it sends. It answers
the client's own requests once each: yes for the options it accepts, no for
the rest. Answers to what it offered are acknowledgements and get no reply.
Binary mode is tracked both ways; outside it a CR is sent as CR NUL and a
CR NUL received is taken as CR.

TelnetServerSide runs the codec on a connection, with a reader thread
(start_reader) that collects the client's data and commands and answers
its requests; wait_for blocks until a condition on it holds.
"""

import struct
import threading

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA, TTYPE, NAWS, CHARSET = 0, 1, 3, 24, 31, 42
NAMES = {WILL: "WILL", WONT: "WONT", DO: "DO", DONT: "DONT"}
# The answer a request gets when it is agreed to, and when it is refused.
_YES = {WILL: DO, DO: WILL}
_NO = {WILL: DONT, DO: WONT}
# The verbs that answer an offer made with each verb.
_ANSWERS = {WILL: (DO, DONT), DO: (WILL, WONT)}


class TelnetServer:
    def __init__(self, accepted=(BINARY, SGA)):
        self.accepted = set(accepted)
        self.offered = set()  # (verb, option) sent and not yet answered
        self.answered = set()  # the client's requests already answered
        self.commands = []  # every command the client sent, in order
        self.client_binary = False  # the client sends binary
        self.server_binary = False  # we send binary
        self.state = "data"
        self.verb = 0
        self.sub = bytearray()
        self.cr = False

    def offer(self, verb, option):
        """The bytes of an offer (WILL or DO) or of a refusal."""
        self.offered.add((verb, option))
        return bytes([IAC, verb, option])

    def decode(self, data):
        """The client's bytes in; (data bytes, replies to send) out."""
        out = bytearray()
        replies = bytearray()
        for b in data:
            if self.state == "data":
                if b == IAC:
                    self.state = "iac"
                else:
                    self._data(b, out)
            elif self.state == "iac":
                if b == IAC:
                    self.state = "data"
                    self._data(IAC, out)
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
                replies += self._command(self.verb, b)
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
        return bytes(out), bytes(replies)

    def encode(self, data):
        """Data to send, with IAC doubled and CR as CR NUL outside binary."""
        out = bytearray()
        for b in data:
            out.append(b)
            if b == IAC:
                out.append(IAC)
            elif b == 13 and not self.server_binary:
                out.append(0)
        return bytes(out)

    def _data(self, b, out):
        if not self.client_binary:
            if self.cr and b == 0:
                self.cr = False
                return
            self.cr = b == 13
        out.append(b)

    def _command(self, verb, option):
        self.commands.append("%s %d" % (NAMES[verb], option))
        for offer in ((WILL, option), (DO, option)):
            if offer in self.offered and verb in _ANSWERS[offer[0]]:
                self.offered.discard(offer)
                if (verb, option) == (DO, BINARY):
                    self.server_binary = True
                if (verb, option) == (WILL, BINARY):
                    self.client_binary = True
                return b""
        if verb not in _YES or (verb, option) in self.answered:
            return b""
        self.answered.add((verb, option))
        if option not in self.accepted:
            return bytes([IAC, _NO[verb], option])
        if option == BINARY:
            if verb == WILL:
                self.client_binary = True
            else:
                self.server_binary = True
        return bytes([IAC, _YES[verb], option])

    def _subnegotiation(self, payload):
        if payload[:2] == bytes([TTYPE, 0]):
            self.commands.append("TTYPE IS " + payload[2:].decode("latin-1"))
        elif payload[:1] == bytes([NAWS]) and len(payload) == 5:
            w, h = struct.unpack(">HH", payload[1:])
            self.commands.append("NAWS %d %d" % (w, h))
        else:
            self.commands.append("SB " + payload.hex())


class TelnetServerSide:
    """A TelnetServer on a connection, fed by a reader thread."""

    def __init__(self, conn, binary_ok=True):
        self.conn = conn
        self.codec = TelnetServer(accepted=(BINARY, SGA) if binary_ok else (SGA,))
        self.data = bytearray()
        self.closed = False
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)

    @property
    def commands(self):
        return self.codec.commands

    @property
    def client_binary(self):
        return self.codec.client_binary

    @property
    def server_binary(self):
        return self.codec.server_binary

    def send_command(self, verb, option):
        with self.lock:
            self.conn.sendall(self.codec.offer(verb, option))

    def feed(self, chunk):
        with self.lock:
            data, replies = self.codec.decode(chunk)
            if replies:
                self.conn.sendall(replies)
            self.data += data
            self.changed.notify_all()

    def escape(self, data):
        with self.lock:
            return self.codec.encode(data)

    def wait_for(self, predicate, timeout=20):
        with self.lock:
            return self.changed.wait_for(lambda: predicate(self), timeout)


def _reader(conn, side):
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
    t = threading.Thread(target=_reader, args=(conn, side), daemon=True)
    t.start()
    return t
