#pragma once
// HOST:PORT, the far end of a network line as the --comN= words and the
// modem's dial strings write it: a host name or an IPv4 address, or an IPv6
// address in brackets, then a colon and the port. The one reader of that
// syntax; the dial strings' own forms (a port after a blank, a quoted
// destination, a transport prefix) are the modem's, around it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

struct HostPort {
    std::string host;
    std::optional<uint16_t> port;  // none when the text names only a host
    friend bool operator==(const HostPort&, const HostPort&) = default;
};

// Why a text is no HOST:PORT, in the order the reader finds out.
enum class HostPortFault : uint8_t {
    Malformed,      // no host, or an open bracket, or more after "]" than ":PORT"
    NeedsBrackets,  // an IPv6 address without its brackets
    BadHost,        // a blank, a quote, a slash or an @ in the host
    BadPort,        // a colon with no port after it, or not a port
};

// `text` as HOST or HOST:PORT ([ADDRESS] or [ADDRESS]:PORT for IPv6).
std::optional<HostPort> parseHostPort(std::string_view text, HostPortFault& fault);

// A host a connection can be made to: not empty, without a blank, a quote,
// a slash or an @ (what is left of a URL or a user's address).
bool validHost(std::string_view host);
// A port: 1-65535 in at most five digits.
std::optional<uint16_t> parsePort(std::string_view digits);

}  // namespace kestrel
