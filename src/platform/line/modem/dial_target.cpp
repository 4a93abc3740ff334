#include "platform/line/modem/dial_target.h"

#include <cctype>

#include "platform/line/host_port.h"
#include "platform/text_words.h"

namespace kestrel {

namespace {

std::string_view unquote(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return trimmed(s.substr(1, s.size() - 2));
    return s;
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

std::optional<DialTarget> parseDialTarget(std::string_view text) {
    std::string_view s = unquote(trimmed(text));
    DialTarget target;

    // A protocol prefix, unless what follows is only a port ("telnet:23"
    // is the host named telnet).
    for (const TransportWords& row : kTransports) {
        const std::string_view prefix = row.prefix;
        if (!prefix.empty() && startsWithNoCase(s, prefix) && !allDigits(s.substr(prefix.size())) &&
            !s.substr(prefix.size()).empty()) {
            target.transport = row.transport;
            s = unquote(trimmed(s.substr(prefix.size())));
            break;
        }
    }

    // "host port": the port after a blank (a bracketed address has its own
    // form).
    if (const auto blank = s.find_first_of(" \t");
        blank != std::string_view::npos && !s.starts_with('[')) {
        const std::string_view host = s.substr(0, blank);
        const std::optional<uint16_t> port = parsePort(trimmed(s.substr(blank)));
        if (!validHost(host) || !port) return std::nullopt;
        target.host = std::string(host);
        target.port = *port;
        return target;
    }
    HostPortFault fault = HostPortFault::Malformed;
    const std::optional<HostPort> read = parseHostPort(s, fault);
    if (!read) return std::nullopt;
    target.host = read->host;
    target.port = read->port.value_or(target.port);
    return target;
}

std::optional<DialTarget> dialTargetFor(std::string_view dial, const PhoneBook& book) {
    const std::string_view s = unquote(trimmed(dial));
    if (PhoneBook::isNumber(s)) {
        if (auto destination = book.lookup(s)) return parseDialTarget(*destination);
        if (s.find('.') == std::string_view::npos) return std::nullopt;
    }
    return parseDialTarget(s);
}

}  // namespace kestrel
