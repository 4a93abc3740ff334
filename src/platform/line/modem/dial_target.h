#pragma once
// Where a dial string leads. A dial string is one of
//     host                 port 23
//     host:port
//     "host:port"          quoted, so a host starting with T or P can follow
//                          a bare ATD
//     host port
//     [v6-address]:port
//     a telephone number   looked up in the phone book
// and may start with "tcp:" (raw TCP, no telnet processing) or "telnet:"
// (telnet from the first byte) to set the protocol for this call; without
// one, S50 decides. An unlisted number leads nowhere, unless it has a dot
// (a numeric IPv4 address such as 127.0.0.1).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/line/modem/modem_connection.h"
#include "platform/line/modem/phone_book.h"

namespace kestrel {

struct DialTarget {
    std::string host;
    uint16_t port = 23;
    std::optional<Transport> transport;  // set by a prefix
    friend bool operator==(const DialTarget&, const DialTarget&) = default;
};

// Parses a destination (no phone book).
std::optional<DialTarget> parseDialTarget(std::string_view text);

// A dial string as typed after ATD, with numbers looked up in `book`.
std::optional<DialTarget> dialTargetFor(std::string_view dial, const PhoneBook& book);

}  // namespace kestrel
