// Where the kept files are: the XDG base directory rules.

#include "platform/config/config_paths.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(ConfigPaths, XdgConfigHomeWhenAbsoluteElseTheHomesConfigFolder) {
    struct Case {
        const char* xdg;  // null: unset
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/xdg", "/home/c64", "/xdg/kestrel"},
        {nullptr, "/home/c64", "/home/c64/.config/kestrel"},
        {"", "/home/c64", "/home/c64/.config/kestrel"},
        // A relative value is not to be used: it would name a different
        // folder in every working directory.
        {"config", "/home/c64", "/home/c64/.config/kestrel"},
        {"./config", "/home/c64", "/home/c64/.config/kestrel"},
        {"~/config", "/home/c64", "/home/c64/.config/kestrel"},
        {"config", "relative", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg != nullptr ? c.xdg : "(unset)") + " " +
                     (c.home != nullptr ? c.home : "(unset)"));
        EXPECT_EQ(configDirectory(c.xdg, c.home), c.expected);
    }
}

}  // namespace
}  // namespace kestrel
