#pragma once
// What a --comN=LINE word (or a com1..com4 setting) names: the kind of line
// behind the port and what follows the kind's colon. This is the one reader
// of that syntax; the command line, the kept settings, the start-up check
// and the line factory all go through it.
//
//   none | loopback | modem
//   telnet:HOST:PORT | tcp:HOST:PORT    HOST a name, an IPv4 address or a
//                                       bracketed IPv6 address, PORT 1-65535,
//                                       read as host_port.h reads them
//   serial:DEVICE | exec:COMMAND | file:PATH
//
// The text after "serial:" (the device and its options) belongs to the
// serial backend, which reads it when it opens the device.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/line_words.h"

namespace kestrel {

enum class LineType : uint8_t { None, Loopback, Modem, Telnet, Tcp, Serial, Exec, File };

// The far end of a telnet: or tcp: line.
struct NetworkAddress {
    std::string host;
    uint16_t port = 0;
    Transport transport = Transport::Raw;  // Telnet or Raw
    friend bool operator==(const NetworkAddress&, const NetworkAddress&) = default;
};

struct LineAddress {
    LineType type = LineType::None;
    // What follows the kind's colon (DEVICE, COMMAND, PATH, HOST:PORT);
    // empty for none, loopback and modem.
    std::string argument;
    // Telnet and Tcp: the host and port read from `argument`.
    NetworkAddress network;
    friend bool operator==(const LineAddress&, const LineAddress&) = default;
};

// True when `word` names a kind of line and, for a kind that takes one, has
// something after its colon. A network line's host and port are not read
// here: a mistyped one is found by parseLineAddress before anything starts.
bool isLineWord(std::string_view word);

// Reads `word` in full, a network line's host and port included. Anything
// else gives nothing and one line in `error`.
std::optional<LineAddress> parseLineAddress(std::string_view word, std::string& error);

}  // namespace kestrel
