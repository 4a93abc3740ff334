// The CHARSET.C64 search order both the terminal and the screen dump follow.

#include "platform/charset_search.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrel {
namespace {

// Runs a table of directory settings through charsetCandidates and compares the whole returned
// vector, so the order, the number of entries and the separators must all match. A non-empty
// KESTREL directory yields a single path. Otherwise an empty data directory adds no entry, and a
// trailing slash is not doubled.
TEST(CharsetSearch, CandidatesInOrder) {
    struct Case {
        const char* name;
        Text kestrelDir;
        std::vector<Text> dataDirectories;
        std::vector<Text> expected;
    };
    const Case cases[] = {
        {"KESTREL alone, the current directory and data directories skipped",
         "/opt/c64",
         {"/usr/share/kestrel"},
         {"/opt/c64/CHARSET.C64"}},
        {"KESTREL with its own separator", "/opt/c64/", {}, {"/opt/c64/CHARSET.C64"}},
        {"without KESTREL: the current directory, then each data directory",
         "",
         {"/build", "", "/usr/share/kestrel/"},
         {"CHARSET.C64", "/build/CHARSET.C64", "/usr/share/kestrel/CHARSET.C64"}},
        {"no data directories", "", {}, {"CHARSET.C64"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(charsetCandidates(c.kestrelDir, c.dataDirectories), c.expected);
    }
}

}  // namespace
}  // namespace kestrel
