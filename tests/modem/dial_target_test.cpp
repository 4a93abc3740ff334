// Dial strings and the phone book.

#include "platform/line/modem/dial_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/line/modem/phone_book.h"

namespace kestrel {
namespace {

// Checks how a dial string becomes a host, a port and an optional transport, first by the parser
// alone and then through a phone book. Rows pair a string with the target it should give, and
// nullopt marks a string that leads nowhere. The two table tests share this row type and the
// target() helper. The phone book tests fill a book from a stream, from a file or by add(), then
// look entries up and compare the error text exactly.
struct TargetCase {
    const char* dial;
    std::optional<DialTarget> expected;
};

// Leaving transport out means the string named no protocol. That is a result of its own: "host"
// must not compare equal to "tcp:host".
DialTarget target(const char* host, uint16_t port,
                  std::optional<Transport> transport = std::nullopt) {
    return DialTarget{host, port, transport};
}

TEST(DialTarget, ParsesEveryForm) {
    // Port 23 fills in where none is written, and ports run from 1 to 65535, so host:0 and
    // host:65536 both fail. An IPv6 address needs brackets, which the resulting host loses:
    // [::1]:6400 gives ::1 and 6400, while ::1:6400 is refused.
    const std::vector<TargetCase> cases = {
        {"bbs.example.org", target("bbs.example.org", 23)},
        {"bbs.example.org:6400", target("bbs.example.org", 6400)},
        {"\"bbs.example.org:6400\"", target("bbs.example.org", 6400)},
        {"bbs.example.org 6400", target("bbs.example.org", 6400)},
        {"  bbs.example.org   6400  ", target("bbs.example.org", 6400)},
        {"127.0.0.1:23", target("127.0.0.1", 23)},
        {"[::1]:6400", target("::1", 6400)},
        {"[::1]", target("::1", 23)},
        {"tcp:bbs.example.org:6400", target("bbs.example.org", 6400, Transport::Raw)},
        {"TCP:bbs.example.org", target("bbs.example.org", 23, Transport::Raw)},
        {"telnet:bbs.example.org:23", target("bbs.example.org", 23, Transport::Telnet)},
        {"telnet:\"tp.example:99\"", target("tp.example", 99, Transport::Telnet)},
        {"\"telnet:tp.example\"", target("tp.example", 23, Transport::Telnet)},
        // A host called telnet, not a prefix.
        {"telnet:23", target("telnet", 23)},
        {"host:65535", target("host", 65535)},
        // Not destinations.
        {"", std::nullopt},
        {"host:", std::nullopt},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:64x", std::nullopt},
        {"host 64 65", std::nullopt},
        {":6400", std::nullopt},
        {"::1:6400", std::nullopt},
        {"[::1", std::nullopt},
        {"[::1]6400", std::nullopt},
        {"tcp:", std::nullopt},
        {"user@host", std::nullopt},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.dial);
        EXPECT_EQ(parseDialTarget(c.dial), c.expected);
    }
}

TEST(PhoneBook, NumbersMatchByTheirDigits) {
    PhoneBook book;
    // A number may itself contain blanks, so the destination is the last word and not the second:
    // "(555) 987 65" is stored under 55598765. The comment line, the empty line and the CR before
    // a line end leave no trace, which makes three entries.
    std::istringstream file(
        "# the boards\n"
        "\n"
        "555-1234 bbs.example.org:6400\r\n"
        "(555) 987 65   telnet:other.example.net\n"
        "   1  tcp:127.0.0.1:6401\n");
    std::ostringstream err;
    book.read(file, "book", err);
    EXPECT_EQ(err.str(), "");
    ASSERT_EQ(book.size(), 3u);

    // The destination comes back as it was written, prefix and port included; parsing it is a
    // later step.
    EXPECT_EQ(book.lookup("5551234"), "bbs.example.org:6400");
    EXPECT_EQ(book.lookup("555 12-34"), "bbs.example.org:6400");
    EXPECT_EQ(book.lookup("(555)98765"), "telnet:other.example.net");
    EXPECT_EQ(book.lookup("1"), "tcp:127.0.0.1:6401");
    EXPECT_EQ(book.lookup("5551235"), std::nullopt);
    EXPECT_EQ(book.lookup("555-1234x"), std::nullopt);  // not a number
    EXPECT_EQ(book.lookup("---"), std::nullopt);        // no digits
}

TEST(PhoneBook, MalformedLinesAreReportedAndSkipped) {
    PhoneBook book;
    std::istringstream file("5551234\nabc host:23\n42 host:23\n");
    std::ostringstream err;
    book.read(file, "book.txt", err);
    EXPECT_EQ(err.str(),
              "kestrel: book.txt:1: expected NUMBER HOST:PORT\n"
              "kestrel: book.txt:2: expected NUMBER HOST:PORT\n");
    EXPECT_EQ(book.size(), 1u);
    EXPECT_EQ(book.lookup("42"), "host:23");
}

TEST(PhoneBook, LoadsAFileAndReportsAMissingOne) {
    const auto dir = std::filesystem::temp_directory_path() / "kestrel-phone-book-test";
    std::filesystem::create_directories(dir);
    const auto path = (dir / "book").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before load() opens it.
    std::ofstream(path) << "555-0100 bbs.example.org:6400\n";

    PhoneBook book;
    std::ostringstream err;
    EXPECT_TRUE(book.load(path, err));
    EXPECT_EQ(book.lookup("5550100"), "bbs.example.org:6400");
    EXPECT_FALSE(book.load((dir / "missing").string(), err));
    // The same stream served the successful load, so this exact match also shows that load wrote
    // nothing to it.
    EXPECT_EQ(err.str(), "kestrel: phone book " + (dir / "missing").string() +
                             ": cannot be read (No such file or directory)\n");
    std::filesystem::remove_all(dir);
}

TEST(DialTarget, NumbersGoThroughThePhoneBook) {
    PhoneBook book;
    book.add("555-1234", "tcp:bbs.example.org:6400");
    // An entry that looks like an address, to show that the book is asked before a numeric address
    // is taken literally.
    book.add("127.0.0.1", "elsewhere.example:99");
    // The parser alone would read "555 1235" as host 555, port 1235. With a book in between, a
    // string that looks like a phone number must be listed or it gives no target.
    const std::vector<TargetCase> cases = {
        {"555-1234", target("bbs.example.org", 6400, Transport::Raw)},
        {"\"555 1234\"", target("bbs.example.org", 6400, Transport::Raw)},
        // Unlisted numbers lead nowhere ...
        {"5551235", std::nullopt},
        {"555 1235", std::nullopt},
        // ... except numeric addresses, when not listed themselves.
        {"10.0.0.1", target("10.0.0.1", 23)},
        {"10.0.0.1 6400", target("10.0.0.1", 6400)},
        {"127.0.0.1", target("elsewhere.example", 99)},
        {"bbs.example.org:6400", target("bbs.example.org", 6400)},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.dial);
        EXPECT_EQ(dialTargetFor(c.dial, book), c.expected);
    }
}

}  // namespace
}  // namespace kestrel
