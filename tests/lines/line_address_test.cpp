// The --comN=LINE words: which are lines at all, and what the full reading
// makes of them (a network line's host and port, the argument of the
// others).

#include "platform/line/line_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrel {
namespace {

struct WordCase {
    const char* word;
    bool lineWord;                      // what --comN= and the settings accept
    std::optional<LineAddress> parsed;  // what start-up reads from it
};

LineAddress plain(LineType type, std::string argument = {}) {
    return LineAddress{type, std::move(argument), {}};
}

LineAddress network(LineType type, std::string argument, std::string host, uint16_t port) {
    return LineAddress{
        type, argument,
        NetworkAddress{std::move(host), port,
                       type == LineType::Telnet ? Transport::Telnet : Transport::Raw}};
}

class LineWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(LineWords, ReadAsTheirKind) {
    const WordCase& c = GetParam();
    EXPECT_EQ(isLineWord(c.word), c.lineWord) << c.word;
    std::string error;
    const std::optional<LineAddress> parsed = parseLineAddress(c.word, error);
    EXPECT_EQ(parsed, c.parsed) << c.word;
    EXPECT_EQ(error.empty(), parsed.has_value()) << c.word << ": " << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineWords,
    ::testing::Values(
        WordCase{"none", true, plain(LineType::None)},
        WordCase{"loopback", true, plain(LineType::Loopback)},
        WordCase{"modem", true, plain(LineType::Modem)},
        WordCase{"serial:/dev/ttyUSB0,carrier=on", true,
                 plain(LineType::Serial, "/dev/ttyUSB0,carrier=on")},
        WordCase{"exec:sz -b file:x", true, plain(LineType::Exec, "sz -b file:x")},
        WordCase{"file:/tmp/a b.seq", true, plain(LineType::File, "/tmp/a b.seq")},
        WordCase{"telnet:bbs.example.org:6400", true,
                 network(LineType::Telnet, "bbs.example.org:6400", "bbs.example.org", 6400)},
        WordCase{"tcp:127.0.0.1:23", true, network(LineType::Tcp, "127.0.0.1:23", "127.0.0.1", 23)},
        WordCase{"tcp:[::1]:65535", true, network(LineType::Tcp, "[::1]:65535", "::1", 65535)},
        WordCase{"telnet:host:1", true, network(LineType::Telnet, "host:1", "host", 1)},
        // Not lines at all: an unknown kind, a kind without its argument,
        // a plain word with something after it.
        WordCase{"ssh:host:22", false, std::nullopt},
        WordCase{"carrier-pigeon", false, std::nullopt}, WordCase{"", false, std::nullopt},
        WordCase{"serial:", false, std::nullopt}, WordCase{"telnet:", false, std::nullopt},
        WordCase{"modem:", false, std::nullopt}, WordCase{"Modem", false, std::nullopt},
        // Network lines whose host or port cannot be read: taken by the
        // option, refused at start-up.
        WordCase{"telnet:host", true, std::nullopt}, WordCase{"telnet::23", true, std::nullopt},
        WordCase{"tcp:host:0", true, std::nullopt}, WordCase{"tcp:host:65536", true, std::nullopt},
        WordCase{"tcp:host:23x", true, std::nullopt}, WordCase{"tcp:host:", true, std::nullopt},
        WordCase{"tcp:::1:23", true, std::nullopt}, WordCase{"tcp:[::1]23", true, std::nullopt},
        // The host and port rules the modem's dial strings keep too: no
        // blank, quote, slash or @ in the host, at most five port digits.
        WordCase{"tcp:bbs example.org:23", true, std::nullopt},
        WordCase{"telnet:user@bbs.example.org:23", true, std::nullopt},
        WordCase{"tcp:[::1 ]:23", true, std::nullopt},
        WordCase{"tcp:host:000023", true, std::nullopt}));

TEST(LineWords, NetworkErrorsNameTheWord) {
    std::string error;
    EXPECT_FALSE(parseLineAddress("tcp:nohost", error));
    EXPECT_EQ(error, "expected tcp:HOST:PORT in \"tcp:nohost\"");
    EXPECT_FALSE(parseLineAddress("telnet:h:99999", error));
    EXPECT_EQ(error, "bad port \"99999\" in \"telnet:h:99999\" (1-65535)");
    EXPECT_FALSE(parseLineAddress("tcp:::1:23", error));
    EXPECT_EQ(error, "an IPv6 address needs brackets: tcp:[ADDRESS]:PORT");
    EXPECT_FALSE(parseLineAddress("telnet:a/b:23", error));
    EXPECT_EQ(error, "expected telnet:HOST:PORT in \"telnet:a/b:23\"");
    EXPECT_FALSE(parseLineAddress("tcp:[::1]:", error));
    EXPECT_EQ(error, "bad port \"\" in \"tcp:[::1]:\" (1-65535)");
}

}  // namespace
}  // namespace kestrel
