// directory.toml: boards written and read back unchanged, however awkward
// their texts, full speed kept as the word "full", and files that do not
// parse reported where they go wrong.

#include "platform/config/directory_file.h"

#include <gtest/gtest.h>

#include "platform/line_words.h"
#include "support/boards.h"

namespace kestrel {
namespace {

using test::board;

// Boards go through formatDirectory() and parseDirectory() and must compare equal, field by field.
// The texts hold what has a meaning in TOML, such as quotes, backslashes, # and brackets, along
// with non-ASCII letters and a very long address.
TEST(DirectoryFile, AwkwardBoardsComeBackAsTheyWent) {
    BbsEntry full = board("Full House", "telnet:bbs.example.org:6400");
    full.transport = Transport::Raw;
    full.speed = Speed::of(115200);
    full.framing = Framing::SevenEvenOne;
    full.charset = Charset::Upper;
    full.lastCalled = CallTime{2026, 12, 24, 23, 59, 58, int16_t{-330}};
    BbsEntry local = board("Local Time", "host");
    // With nullopt in the last field the call time has no offset, unlike the one above; both forms
    // must survive the trip.
    local.lastCalled = CallTime{1999, 1, 2, 3, 4, 5, std::nullopt};
    BbsEntry fast = board("Full Speed", "tcp:bbs.example.org:6400");
    fast.speed = Speed::full();
    const std::vector<BbsEntry> boards = {
        board("Quote \" and 'apostrophe'", "host:23"),
        board("Back\\slash \\n not a line end", "h"),
        board("Ünïcödé Bäckstübe ☎ 日本", "[2001:db8::1]:6400"),
        board("#not a comment = [x]", "[::1]"),
        board("Very long", Text(240, 'a') + ".org:6400"),
        board("Zwölf Zeichen", "tcp:\"quoted host\":23"),
        full,
        local,
        fast,
    };
    // The text is passed along with most checks below, so a failure shows the file that was
    // written.
    const std::string text = formatDirectory(boards);
    // Full speed is the word, not the number that stands for it inside.
    EXPECT_NE(text.find("speed = 'full'\n"), std::string::npos) << text;
    std::string error;
    const auto back = parseDirectory(text, "directory.toml", error);
    // An assertion, not an expectation, because the lines after it dereference the result.
    ASSERT_TRUE(back.has_value()) << error << "\n" << text;
    EXPECT_EQ(*back, boards) << text;
    // Written again, the same bytes: nothing drifts from save to save.
    EXPECT_EQ(formatDirectory(*back), text);
}

// An empty list and a failed parse are different answers: the first is a value holding no boards,
// the second is nullopt with the reason in the error text.
TEST(DirectoryFile, AnEmptyListIsAFileWithNoBoards) {
    std::string error;
    const auto back = parseDirectory(formatDirectory({}), "d", error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_TRUE(back->empty());
}

// Three boards cover three rules: every key given, only name and address given with an unknown key
// skipped, and the word for full speed in another case than the one the program writes.
TEST(DirectoryFile, AHandWrittenFileWithEveryKey) {
    const std::string text = R"(# my boards
[[bbs]]
name = "Amiga Land"
address = "bbs.example.org:6400"
line = "telnet"
speed = 9600
framing = "8N1"
charset = "lower"
last_called = 2026-12-24T21:30:00

[[bbs]]
name = 'Only the two'
address = 'other.example.net'
unknown_key = "is ignored"

[[bbs]]
name = "Fast"
address = "fast.example.net:6400"
speed = "Full"
)";
    std::string error;
    const auto boards = parseDirectory(text, "directory.toml", error);
    ASSERT_TRUE(boards.has_value()) << error;
    ASSERT_EQ(boards->size(), 3u);
    // The fields are set one by one to what the file says, so this board does not lean on the
    // defaults of board().
    BbsEntry first = board("Amiga Land", "bbs.example.org:6400");
    first.transport = Transport::Telnet;
    first.speed = Speed::of(9600);
    first.framing = Framing::EightNoneOne;
    first.charset = Charset::Lower;
    first.lastCalled = CallTime{2026, 12, 24, 21, 30, 0, std::nullopt};
    EXPECT_EQ((*boards)[0], first);
    // Keys left out of the file must give the same values as board() does from a name and an
    // address alone.
    EXPECT_EQ((*boards)[1], board("Only the two", "other.example.net"));
    EXPECT_EQ((*boards)[2].speed, Speed::full());
}

// For a bad value the column is where the value starts, counted from 1: "speed = " takes 8
// characters, so its value is reported at 4:9, and "line = " takes 7, giving 4:8. A missing
// address has no value to point to and is reported at the [[bbs]] header, 1:1.
TEST(DirectoryFile, WhatDoesNotParseIsReportedWithLineAndColumn) {
    struct Case {
        const char* text;
        // Where the wording comes from the TOML parser, only the file name, or the name and line,
        // is given, so the test does not depend on that wording.
        const char* report;  // the start of the one-line report
    };
    const Case cases[] = {
        {"[[bbs]]\nname = \"x\"\naddress = \"y\n", "directory.toml:3:"},
        {"[[bbs]]\nname \"x\"\n", "directory.toml:2:"},
        {"[[bbs]]\nname = \"x\"\naddress = \"y\"\nspeed = 12345\n",
         "directory.toml:4:9: 12345 is not a speed the UART can set"},
        {"[[bbs]]\nname = \"x\"\naddress = \"y\"\nspeed = \"fast\"\n",
         "directory.toml:4:9: speed must be a whole number of bit/s or \"full\""},
        // 0 stands for full speed inside the program, not in the file.
        {"[[bbs]]\nname = \"x\"\naddress = \"y\"\nspeed = 0\n",
         "directory.toml:4:9: 0 is not a speed the UART can set"},
        {"[[bbs]]\nname = \"x\"\naddress = \"y\"\nline = \"modem\"\n",
         "directory.toml:4:8: line must be \"detect\", \"raw\" or \"telnet\""},
        {"[[bbs]]\nname = \"x\"\naddress = \"y\"\nframing = \"8E1\"\n",
         "directory.toml:4:11: framing must be \"8N1\" or \"7E1\""},
        {"[[bbs]]\nname = \"x\"\naddress = \"y\"\ncharset = \"graphics\"\n",
         "directory.toml:4:11: charset must be \"upper\" or \"lower\""},
        {"[[bbs]]\nname = \"x\"\naddress = \"y\"\nlast_called = 2026-12-24\n",
         "directory.toml:4:15: last_called must be a date-time"},
        {"[[bbs]]\nname = \"x\"\n", "directory.toml:1:1: the board has no address"},
        {"[[bbs]]\nname = 7\naddress = \"y\"\n", "directory.toml:2:8: name must be a text"},
        {"bbs = \"x\"\n", "directory.toml:1:7: bbs must be [[bbs]] tables"},
        // A parser description of more than one line (found by fuzzing).
        {"St9typ =[\nn\nl", "directory.toml:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(parseDirectory(c.text, "directory.toml", error).has_value());
        // Only as many characters as the expected start has are compared; a report shorter than
        // that fails too.
        EXPECT_EQ(error.substr(0, std::string(c.report).size()), c.report) << error;
        // Holds for every case, but the last one is there for it: the parser's description spans
        // several lines and must still come out as one.
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
}

}  // namespace
}  // namespace kestrel
