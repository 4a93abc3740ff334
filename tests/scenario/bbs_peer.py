#!/usr/bin/env python3
"""A small bulletin-board system for whole-program tests.

It listens on 127.0.0.1 on a free port, prints "PORT n" first, takes calls
one after another and carries out its steps, one command-line argument
each, in order:

  answer              wait for the next call; reports "CONNECTED n"
  pause SECONDS       let the line rest (a BBS waiting for the line to settle)
  send TEXT           send TEXT; Python escapes give any byte ("\\x93")
  send-file PATH      send the bytes of the file PATH, all at once
  print TEXT          send TEXT with its letters in PETSCII (capitals as
                      193-218, small letters as 65-90), so that it shows as
                      typed in the lower/upper-case set
  expect TEXT         wait until the bytes received since the last expect
                      contain TEXT; reports "SAW" and the bytes in hex
  sx ARGS FILE        run lrzsz's sx with ARGS on the call, its standard
                      input and output as the line; reports "SX status"
  sx-after-nak ...    as sx, but only once the caller asks for checksum
                      mode: everything up to the first NAK is dropped and the
                      NAK is handed to sx (a BBS that starts its sender late)
  rx ARGS FILE        the same with rx; reports "RX status"
  sz, sb ARGS FILE    the same with lrzsz's ZMODEM and YMODEM senders
  rz, rb ARGS FOLDER  the batch receivers, run in FOLDER
  hangup              close the call; reports "HUNG UP"
  wait-hangup         wait until the caller closes the call; reports "CLOSED"

With --program-log FILE, sx and rx write their messages to FILE.

With --telnet the BBS is a telnet server: it opens each call with option
negotiation (binary both ways, echo, suppress-go-ahead), refuses what the
caller offers besides, takes the caller's commands out of the data and
doubles 0xFF in what it sends. Without it the line is raw TCP.

Every step has a time limit (--step-limit seconds). A step that cannot be
done reports "FAILED <step>: <why>" and the peer ends with status 1; after
the last step it reports "DONE" and ends with status 0.
"""

import argparse
import codecs
import os
import selectors
import shlex
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from telnet_server import BINARY, DO, ECHO, SGA, WILL, TelnetServer  # noqa: E402

NAK = 0x15


def report(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def petscii(text):
    out = bytearray()
    for b in text:
        if 65 <= b <= 90:
            out.append(b + 128)
        elif 97 <= b <= 122:
            out.append(b - 32)
        else:
            out.append(b)
    return bytes(out)


class StepFailed(Exception):
    pass


def opening(telnet):
    """A call's first bytes: binary both ways, suppress-go-ahead, echo."""
    return b"".join(telnet.offer(verb, option) for verb, option in (
        (WILL, BINARY), (DO, BINARY), (WILL, SGA), (DO, SGA), (WILL, ECHO)))


class Bbs:
    def __init__(self, telnet, step_limit, program_log):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.use_telnet = telnet
        self.step_limit = step_limit
        self.program_log = program_log
        self.call = None
        # The caller hung up while a transfer program still ran (a terminal
        # that had its last answer before the program ended).
        self.caller_left = False
        self.calls = 0
        self.telnet = None
        self.inbox = bytearray()

    def port(self):
        return self.listener.getsockname()[1]

    def deadline(self):
        return time.monotonic() + self.step_limit

    def need_call(self):
        if self.call is None:
            raise StepFailed("no call")

    def receive(self, until):
        """Reads what the caller sends until `until` (a clock value);
        False when the caller hung up."""
        self.need_call()
        left = until - time.monotonic()
        if left <= 0:
            return True
        self.call.settimeout(left)
        try:
            data = self.call.recv(4096)
        except socket.timeout:
            return True
        except ConnectionError:
            data = b""
        if not data:
            return False
        if self.telnet:
            data, replies = self.telnet.decode(data)
            if replies:
                self.call.sendall(replies)
        self.inbox += data
        return True

    def transmit(self, data, until=None):
        """Sends `data`, waiting while the caller's side holds it back, until
        `until` (a clock value; a step's limit from now when not given)."""
        self.need_call()
        left = (until if until is not None else self.deadline()) - time.monotonic()
        self.call.settimeout(max(left, 0.001))
        try:
            self.call.sendall(self.telnet.encode(data) if self.telnet else data)
        except socket.timeout:
            raise StepFailed("the caller took nothing more")

    def answer(self):
        self.listener.settimeout(self.step_limit)
        try:
            self.call, _ = self.listener.accept()
        except socket.timeout:
            raise StepFailed("nobody called")
        self.calls += 1
        self.caller_left = False
        self.inbox = bytearray()
        self.telnet = TelnetServer() if self.use_telnet else None
        if self.telnet:
            self.call.sendall(opening(self.telnet))
            # Data is sent only once the caller agreed to binary both ways,
            # so that no CR goes out as CR NUL.
            end = time.monotonic() + 5
            while not (self.telnet.client_binary and self.telnet.server_binary):
                if time.monotonic() > end or not self.receive(end):
                    raise StepFailed("the caller did not agree to binary mode")
        report("CONNECTED %d" % self.calls)

    def expect(self, text):
        end = self.deadline()
        while text not in self.inbox:
            if time.monotonic() > end:
                raise StepFailed("got only %s" % self.inbox.hex())
            if not self.receive(end):
                raise StepFailed("the caller hung up; got %s" % self.inbox.hex())
        at = self.inbox.index(text) + len(text)
        report("SAW " + bytes(self.inbox[:at]).hex())
        del self.inbox[:at]

    def wait_for_nak(self):
        end = self.deadline()
        while NAK not in self.inbox:
            if time.monotonic() > end or not self.receive(end):
                raise StepFailed("no NAK came; got %s" % self.inbox.hex())
        del self.inbox[:self.inbox.index(NAK)]

    def run_program(self, name, args):
        """Runs a transfer program with the call as its line. It runs in the
        folder of its file (the last argument), which it is given by name
        only: rx takes no path in its restricted mode."""
        self.need_call()
        if name in ("rz", "rb"):
            # The batch receivers take no names: they run in the folder.
            folder, names = os.path.abspath(args[-1]), []
        else:
            folder, file_name = os.path.split(os.path.abspath(args[-1]))
            names = [file_name]
        log = open(self.program_log, "ab") if self.program_log else subprocess.DEVNULL
        program = subprocess.Popen([name] + args[:-1] + names, cwd=folder,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
        if self.program_log:
            log.close()
        to_program = os.dup(program.stdin.fileno())
        program.stdin.close()
        out = program.stdout.fileno()
        selector = selectors.DefaultSelector()
        selector.register(self.call, selectors.EVENT_READ)
        selector.register(out, selectors.EVENT_READ)
        end = self.deadline()
        caller_gone = False
        try:
            while True:
                if self.inbox and not caller_gone:
                    os.write(to_program, bytes(self.inbox))
                    self.inbox = bytearray()
                left = end - time.monotonic()
                if left <= 0:
                    raise StepFailed("%s did not finish" % name)
                ready = [key.fileobj for key, _ in selector.select(left)]
                if out in ready:
                    data = os.read(out, 4096)
                    if not data:
                        break
                    if not caller_gone:
                        self.transmit(data, end)
                if self.call in ready and not caller_gone:
                    self.call.settimeout(0)
                    if not self.receive(time.monotonic() + 1):
                        # The program decides: it may have had its last
                        # answer already.
                        caller_gone = True
                        selector.unregister(self.call)
                        os.close(to_program)
                        to_program = None
        except BrokenPipeError:
            pass
        finally:
            selector.close()
            if to_program is not None:
                os.close(to_program)
            try:
                status = program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                program.kill()
                status = program.wait()
        report("%s %d" % (name.upper(), status))
        if status != 0:
            raise StepFailed("%s ended with status %d" % (name, status))
        if caller_gone:
            self.call.close()
            self.call = None
            self.caller_left = True

    def hangup(self):
        self.need_call()
        self.call.close()
        self.call = None
        report("HUNG UP")

    def wait_hangup(self):
        if self.call is None and self.caller_left:
            self.caller_left = False
            report("CLOSED")
            return
        end = self.deadline()
        while self.receive(end):
            if time.monotonic() > end:
                raise StepFailed("the caller stayed on the line")
        self.call.close()
        self.call = None
        report("CLOSED")

    def carry_out(self, step):
        verb, _, rest = step.partition(" ")
        if verb == "answer":
            self.answer()
        elif verb == "pause":
            time.sleep(float(rest))
        elif verb == "send":
            self.transmit(codecs.escape_decode(rest.encode("latin-1"))[0])
        elif verb == "send-file":
            with open(rest, "rb") as stream:
                self.transmit(stream.read())
        elif verb == "print":
            self.transmit(petscii(codecs.escape_decode(rest.encode("latin-1"))[0]))
        elif verb == "expect":
            self.expect(codecs.escape_decode(rest.encode("latin-1"))[0])
        elif verb in ("sx", "rx", "sz", "rz", "sb", "rb"):
            self.run_program(verb, shlex.split(rest))
        elif verb == "sx-after-nak":
            self.wait_for_nak()
            self.run_program("sx", shlex.split(rest))
        elif verb == "hangup":
            self.hangup()
        elif verb == "wait-hangup":
            self.wait_hangup()
        else:
            raise StepFailed("unknown step")


def main():
    parser = argparse.ArgumentParser(description="A BBS for whole-program tests.")
    parser.add_argument("--telnet", action="store_true")
    parser.add_argument("--step-limit", type=float, default=90)
    parser.add_argument("--program-log", help="where sx and rx write their messages")
    parser.add_argument("steps", nargs="*")
    args = parser.parse_args()
    bbs = Bbs(args.telnet, args.step_limit, args.program_log)
    report("PORT %d" % bbs.port())
    for step in args.steps:
        try:
            bbs.carry_out(step)
        except StepFailed as failure:
            report("FAILED %s: %s" % (step, failure))
            return 1
    report("DONE")
    return 0


if __name__ == "__main__":
    sys.exit(main())
