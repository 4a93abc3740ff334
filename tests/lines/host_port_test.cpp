// HOST:PORT as the line words and the dial strings share it: each form, and
// the rule each refused text breaks.

#include "platform/line/host_port.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kestrel {
namespace {

// One row of the table: `read` holds the expected result, and an empty `read` marks a text that
// must be refused with `fault`.
struct Case {
    const char* text;
    std::optional<HostPort> read;
    HostPortFault fault = HostPortFault::Malformed;  // when nothing is read
};

TEST(HostPort, EachFormAndEachRuleBroken) {
    // The port's bounds are tried from both sides: 1 and 65535 are read, 0 and 65536 refused.
    // "host:000023" is refused although its value is 23, because it has six digits.
    const std::vector<Case> cases = {
        {"bbs.example.org", HostPort{"bbs.example.org", std::nullopt}},
        {"bbs.example.org:6400", HostPort{"bbs.example.org", 6400}},
        {"127.0.0.1:1", HostPort{"127.0.0.1", 1}},
        {"[::1]", HostPort{"::1", std::nullopt}},
        {"[fe80::1%eth0]:65535", HostPort{"fe80::1%eth0", 65535}},
        {"", std::nullopt, HostPortFault::Malformed},
        {":23", std::nullopt, HostPortFault::Malformed},
        {"[]:23", std::nullopt, HostPortFault::Malformed},
        {"[::1", std::nullopt, HostPortFault::Malformed},
        {"[::1]23", std::nullopt, HostPortFault::Malformed},
        {"::1:23", std::nullopt, HostPortFault::NeedsBrackets},
        {"bbs example:23", std::nullopt, HostPortFault::BadHost},
        {"user@host:23", std::nullopt, HostPortFault::BadHost},
        {"host/path:23", std::nullopt, HostPortFault::BadHost},
        {"\"host\":23", std::nullopt, HostPortFault::BadHost},
        {"[a b]:23", std::nullopt, HostPortFault::BadHost},
        {"host:", std::nullopt, HostPortFault::BadPort},
        {"[::1]:", std::nullopt, HostPortFault::BadPort},
        {"host:0", std::nullopt, HostPortFault::BadPort},
        {"host:65536", std::nullopt, HostPortFault::BadPort},
        {"host:000023", std::nullopt, HostPortFault::BadPort},
        {"host:+23", std::nullopt, HostPortFault::BadPort},
        {"host:23x", std::nullopt, HostPortFault::BadPort},
    };
    for (const Case& c : cases) {
        // A failed EXPECT does not end the loop, so the trace tells which text it belongs to.
        SCOPED_TRACE(c.text);
        // Declared anew for each row, so a fault left by one text cannot satisfy the check of the
        // next.
        HostPortFault fault = HostPortFault::Malformed;
        const std::optional<HostPort> read = parseHostPort(c.text, fault);
        // An empty optional equals only another empty one, so this checks acceptance as well as
        // host and port.
        EXPECT_EQ(read, c.read);
        // For a text that is read, the test demands nothing of `fault`.
        if (!c.read) {
            EXPECT_EQ(fault, c.fault);
        }
    }
}

}  // namespace
}  // namespace kestrel
