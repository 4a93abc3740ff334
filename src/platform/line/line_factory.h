#pragma once
// Builds the backend behind one COM port from its --comN=LINE word, as
// parseLineAddress has read it:
//   modem              the virtual Hayes modem (dials host:port over TCP)
//   telnet:HOST:PORT   a telnet connection opened at start-up
//   tcp:HOST:PORT      a raw TCP connection opened at start-up
//   serial:DEVICE      a host serial device (termios)
//   exec:COMMAND       a program whose standard input and output are the line
//   file:PATH          a recorded byte stream played into the receive side
//   loopback           what is sent comes back
//   none               no UART at that address
// With a capture file, the received bytes of the line are also recorded.

#include <iosfwd>
#include <memory>
#include <string>

#include "platform/host/host_clock.h"
#include "platform/line/line_address.h"
#include "platform/line/serial_line.h"

namespace kestrel {

struct LineOptions {
    std::string capturePath;    // --capture=FILE (COM1 only), empty for none
    std::string phoneBookPath;  // --phonebook=FILE for the modem, empty for none
};

struct LineResult {
    // Null for `none` and when the line could not be built.
    std::unique_ptr<SerialLine> line;
    // One line for the user when the line could not be opened (the port then
    // has no UART, and the program reports it as it would on a PC).
    std::string error;
};

LineResult makeSerialLine(const LineAddress& address, HostClock& clock, std::ostream& err,
                          const LineOptions& options);

}  // namespace kestrel
