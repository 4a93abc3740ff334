#include "platform/line/line_address.h"

#include <array>

#include "platform/line/host_port.h"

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
        // A bare "exec:" is refused rather than given an empty argument.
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

    HostPortFault fault = HostPortFault::Malformed;
    const std::optional<HostPort> read = parseHostPort(rest, fault);
    if (read && read->port) return NetworkAddress{read->host, *read->port, transport};
    if (read || fault == HostPortFault::Malformed || fault == HostPortFault::BadHost) {
        error = usage;
    } else if (fault == HostPortFault::NeedsBrackets) {
        error = "an IPv6 address needs brackets: " + std::string(kind) + ":[ADDRESS]:PORT";
    } else {
        const std::string_view port = rest.substr(rest.rfind(':') + 1);
        error = "bad port \"" + std::string(port) + "\" in \"" + std::string(word) + "\" (1-65535)";
    }
    return std::nullopt;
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
