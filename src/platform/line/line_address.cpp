#include "platform/line/line_address.h"

#include <array>
#include <charconv>

namespace kestrel {

namespace {

struct TypeWord {
    std::string_view word;  // with its colon when the type takes an argument
    LineType type;
};

constexpr std::array<TypeWord, 8> kTypes{{
    {"none", LineType::None},
    {"loopback", LineType::Loopback},
    {"modem", LineType::Modem},
    {transportPrefix(Transport::Telnet), LineType::Telnet},
    {transportPrefix(Transport::Raw), LineType::Tcp},
    {"serial:", LineType::Serial},
    {"exec:", LineType::Exec},
    {"file:", LineType::File},
}};

// The type and argument of `word`, without looking into the argument.
std::optional<LineAddress> splitLineWord(std::string_view word) {
    for (const TypeWord& t : kTypes) {
        if (!t.word.ends_with(':')) {
            if (word == t.word) return LineAddress{t.type, {}, {}};
            continue;
        }
        if (!word.starts_with(t.word)) continue;
        if (word.size() == t.word.size()) return std::nullopt;
        return LineAddress{t.type, std::string(word.substr(t.word.size())), {}};
    }
    return std::nullopt;
}

// HOST:PORT after "telnet:" or "tcp:".
std::optional<NetworkAddress> parseNetworkAddress(std::string_view word, std::string_view rest,
                                                  Transport transport, std::string& error) {
    const std::string_view prefix = transportPrefix(transport);
    const std::string_view kind = prefix.substr(0, prefix.size() - 1);
    const std::string usage =
        "expected " + std::string(kind) + ":HOST:PORT in \"" + std::string(word) + "\"";

    std::string_view host;
    std::string_view port;
    if (rest.starts_with("[")) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            error = usage;
            return std::nullopt;
        }
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) {
            error = usage;
            return std::nullopt;
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) {
            error = "an IPv6 address needs brackets: " + std::string(kind) + ":[ADDRESS]:PORT";
            return std::nullopt;
        }
    }
    if (host.empty()) {
        error = usage;
        return std::nullopt;
    }

    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || value == 0 ||
        value > 65535) {
        error = "bad port \"" + std::string(port) + "\" in \"" + std::string(word) + "\" (1-65535)";
        return std::nullopt;
    }
    return NetworkAddress{std::string(host), static_cast<uint16_t>(value), transport};
}

}  // namespace

bool isLineWord(std::string_view word) {
    return splitLineWord(word).has_value();
}

std::optional<LineAddress> parseLineAddress(std::string_view word, std::string& error) {
    std::optional<LineAddress> line = splitLineWord(word);
    if (!line) {
        error = "line '" + std::string(word) + "' is not known";
        return std::nullopt;
    }
    if (line->type == LineType::Telnet || line->type == LineType::Tcp) {
        const auto network = parseNetworkAddress(
            word, line->argument,
            line->type == LineType::Telnet ? Transport::Telnet : Transport::Raw, error);
        if (!network) return std::nullopt;
        line->network = *network;
    }
    return line;
}

}  // namespace kestrel
