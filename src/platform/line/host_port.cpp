#include "platform/line/host_port.h"

#include <algorithm>
#include <cctype>

namespace kestrel {

bool validHost(std::string_view host) {
    return !host.empty() && std::none_of(host.begin(), host.end(), [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '/' || c == '@';
    });
}

std::optional<uint16_t> parsePort(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int value = 0;
    for (const char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

std::optional<HostPort> parseHostPort(std::string_view text, HostPortFault& fault) {
    const auto failed = [&fault](HostPortFault why) -> std::optional<HostPort> {
        fault = why;
        return std::nullopt;
    };
    std::string_view host = text;
    std::optional<std::string_view> port;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return failed(HostPortFault::Malformed);
        host = text.substr(1, close - 1);
        const std::string_view after = text.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return failed(HostPortFault::Malformed);
            port = after.substr(1);
        }
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) return failed(HostPortFault::NeedsBrackets);
    }
    if (host.empty()) return failed(HostPortFault::Malformed);
    if (!validHost(host)) return failed(HostPortFault::BadHost);
    HostPort read{std::string(host), std::nullopt};
    if (port) {
        read.port = parsePort(*port);
        if (!read.port) return failed(HostPortFault::BadPort);
    }
    return read;
}

}  // namespace kestrel
