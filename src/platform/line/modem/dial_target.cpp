#include "platform/line/modem/dial_target.h"

#include <cctype>

namespace kestrel {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string_view unquote(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return trim(s.substr(1, s.size() - 2));
    return s;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::optional<uint16_t> portOf(std::string_view s) {
    if (!allDigits(s) || s.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : s) value = value * 10 + (c - '0');
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

bool validHost(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '/' || c == '@') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<DialTarget> parseDialTarget(std::string_view text) {
    std::string_view s = unquote(trim(text));
    DialTarget target;

    // A protocol prefix, unless what follows is only a port ("telnet:23"
    // is the host named telnet).
    for (const TransportWords& row : kTransports) {
        const std::string_view prefix = row.prefix;
        if (!prefix.empty() && startsWithNoCase(s, prefix) && !allDigits(s.substr(prefix.size())) &&
            !s.substr(prefix.size()).empty()) {
            target.transport = row.transport;
            s = unquote(trim(s.substr(prefix.size())));
            break;
        }
    }

    std::string_view host = s;
    std::string_view port;
    if (!s.empty() && s.front() == '[') {
        const auto close = s.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = s.substr(1, close - 1);
        std::string_view after = s.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
            if (port.empty()) return std::nullopt;
        }
    } else if (const auto blank = s.find_first_of(" \t"); blank != std::string_view::npos) {
        host = s.substr(0, blank);
        port = trim(s.substr(blank));
    } else if (const auto colon = s.rfind(':'); colon != std::string_view::npos) {
        if (s.find(':') != colon) return std::nullopt;  // a bare IPv6 address needs brackets
        host = s.substr(0, colon);
        port = s.substr(colon + 1);
        if (port.empty()) return std::nullopt;
    }
    if (!validHost(host)) return std::nullopt;
    target.host = std::string(host);
    if (!port.empty()) {
        auto p = portOf(port);
        if (!p) return std::nullopt;
        target.port = *p;
    }
    return target;
}

std::optional<DialTarget> dialTargetFor(std::string_view dial, const PhoneBook& book) {
    const std::string_view s = unquote(trim(dial));
    if (PhoneBook::isNumber(s)) {
        if (auto destination = book.lookup(s)) return parseDialTarget(*destination);
        if (s.find('.') == std::string_view::npos) return std::nullopt;
    }
    return parseDialTarget(s);
}

}  // namespace kestrel
