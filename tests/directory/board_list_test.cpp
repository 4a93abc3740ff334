// The directory as a list: which names --dial takes, the dial string of
// each line kind, the speeds a board may ask for, and the two sort orders.

#include "directory/board_list.h"

#include <gtest/gtest.h>

#include "platform/line_words.h"
#include "support/boards.h"
#include "transfer/transfer_folders.h"

namespace kestrel {
namespace {

using test::board;

TEST(BoardNamed, ANameOrItsUniqueFirstLettersWithoutCase) {
    // "Amiga Land" stands before "Amiga" on purpose: a search that took the first board starting
    // with "amiga" would give 0 instead of 1.
    const std::vector<BbsEntry> boards = {board("Amiga Land"), board("Amiga"), board("Bits"),
                                          board("Bytes")};
    struct Case {
        const char* name;
        std::optional<std::size_t> found;
        bool ambiguous;
    };
    const Case cases[] = {
        {"amiga", 1, false},        // a whole name wins over longer names it starts
        {"AMIGA L", 0, false},      //
        {"bi", 2, false},           //
        {"b", std::nullopt, true},  // Bits and Bytes
        {"c", std::nullopt, false}, {"", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of what is expected, so the case passes only if boardNamed() sets
        // the flag itself, to false as well as to true.
        bool ambiguous = !c.ambiguous;
        EXPECT_EQ(boardNamed(boards, c.name, ambiguous), c.found);
        EXPECT_EQ(ambiguous, c.ambiguous);
    }
}

TEST(DialString, TheTransportBecomesThePrefixUnlessTheAddressHasOne) {
    struct Case {
        Transport transport;
        const char* address;
        const char* dial;
    };
    // Detect adds nothing. A prefix already in the address wins over the board's transport and is
    // known in either case, so "TELNET:host:23" stays as typed even for Raw. The colons inside
    // "[::1]" are not taken for a prefix.
    const Case cases[] = {
        {Transport::Detect, "bbs.example.org:6400", "bbs.example.org:6400"},
        {Transport::Raw, "bbs.example.org:6400", "tcp:bbs.example.org:6400"},
        {Transport::Telnet, "[::1]:23", "telnet:[::1]:23"},
        {Transport::Raw, "TELNET:host:23", "TELNET:host:23"},
        {Transport::Telnet, "tcp:host:23", "tcp:host:23"},
    };
    for (const Case& c : cases) {
        BbsEntry b = board("x", c.address);
        b.transport = c.transport;
        EXPECT_EQ(dialString(b), c.dial) << c.address;
    }
}

TEST(ValidSpeed, TheSpeedsTheDivisorGivesExactly) {
    // Each divides 115200 without a remainder: 1800 gives 64, 7200 gives 16 and 14400 gives 8.
    for (const int32_t speed : {300, 1200, 2400, 9600, 14400, 38400, 57600, 115200, 1800, 7200}) {
        EXPECT_TRUE(Speed::of(speed).has_value()) << speed;
    }
    // Dividing 115200 exactly is not enough: 150 would give 768 and is still refused, as is 1.
    // 56000 and 76800 leave a remainder, and 230400 lies above the highest rate.
    for (const int32_t speed : {-2400, 1, 150, 299, 1000, 56000, 230400, 76800}) {
        EXPECT_FALSE(Speed::of(speed).has_value()) << speed;
    }
    // The number that stands for full speed inside the program is accepted by Speed::of() too,
    // although it is no rate of the UART.
    EXPECT_EQ(Speed::of(kFullSpeed_bps), Speed::full());
    EXPECT_EQ(kSpeedSteps.back().speed, Speed::full());
    for (const SpeedStep& step : kSpeedSteps) {
        // Turning a step into its number and back must give the same speed, and this includes full
        // speed, the last step.
        EXPECT_EQ(Speed::of(step.speed.bps()), step.speed) << step.speed.bps();
    }
}

TEST(NetworkAddress, HostsStartAtFullSpeedAndPhoneNumbersAsStarted) {
    struct Case {
        const char* address;
        bool network;
    };
    // A name without dots or a port, such as "localhost", is still a host, while the letters W, T
    // and p among digits, like the comma, * and #, leave a text a phone number. An empty address
    // is not a network address.
    const Case cases[] = {
        {"bbs.example.org:6400", true}, {"127.0.0.1", true},   {"[::1]:23", true},
        {"telnet:host:23", true},       {"localhost", true},   {"5551234", false},
        {"(555) 987-65", false},        {"9W555,1234", false}, {"T555 1234", false},
        {"*70#555p1234", false},        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isNetworkAddress(c.address), c.network) << c.address;
        // No value means that the address asks for no speed of its own.
        EXPECT_EQ(startingSpeed(c.address),
                  c.network ? std::optional<Speed>(Speed::full()) : std::nullopt)
            << c.address;
    }
}

TEST(BoardProblem, WhatTheDirectoryRefusesToKeep) {
    struct Case {
        BbsEntry board;
        const char* problem;
    };
    // An empty problem means that the board is kept. The lengths of 31 and 251 are each one past
    // their limit, and the name with \xc3\xa4 has 31 bytes but 30 characters, so it passes.
    const Case cases[] = {
        {board(""), "the board has no name"},
        {board("x", ""), "the board has no address"},
        {board(Text(31, 'n')), "the name is longer than 30 characters"},
        // Thirty characters, more bytes: a name counts characters.
        {board("\xc3\xa4" + Text(29, 'n')), ""},
        {board("tab\there"), "the name holds a control character"},
        {board("x", Text(251, 'h')),
         "the address is longer than the 250 characters the modem takes"},
        {board("x", "host{1}"), "the address holds a character the modem cannot take"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boardProblem(c.board), c.problem) << c.board.name;
    }
}

TEST(SortBoards, ByNameWithoutCaseAndByLastCallLatestFirstKeepingTies) {
    const auto at = [](int16_t day, int16_t hour) {
        CallTime t;
        t.year = 2026;
        t.month = 12;
        t.day = day;
        t.hour = hour;
        return t;
    };
    // The address of each board is a single digit, its place in this list, so the addresses strung
    // together after a sort show the new order.
    std::vector<BbsEntry> boards = {board("beta", "1"), board("Alpha", "2"), board("alpha", "3"),
                                    board("Gamma", "4"), board("delta", "5")};
    boards[0].lastCalled = at(24, 9);
    boards[3].lastCalled = at(24, 21);
    boards[4].lastCalled = at(1, 23);

    sortBoards(boards, SortOrder::Name);
    std::string order;
    for (const BbsEntry& b : boards) order += b.address;
    EXPECT_EQ(order, "23154");  // Alpha before alpha: they were in that order

    // Starts from the list already sorted by name. Gamma at 21 hours on the 24th comes before beta
    // at 9 hours, then delta on the 1st; Alpha and alpha have no call and stay as 2 and 3.
    sortBoards(boards, SortOrder::LastCall);
    order.clear();
    for (const BbsEntry& b : boards) order += b.address;
    EXPECT_EQ(order, "41523");  // never called at the end, in the order they had
}

// Calls are stamped in local time with its offset: the moment counts, not
// the wall clock (the clocks go back an hour at the end of summer time, and
// a caller may travel).
TEST(SortBoards, ByLastCallTheMomentWhateverTheOffset) {
    const auto at = [](int16_t day, int16_t hour, int16_t minute, std::optional<int16_t> offset) {
        CallTime t;
        t.year = 2026;
        t.month = 10;
        t.day = day;
        t.hour = hour;
        t.minute = minute;
        t.offsetMinutes = offset;
        return t;
    };
    // By the wall clock the order would be 3124. Taking the offset from the local time gives the
    // moments noted below, and the latest first is 2413; for "midnight" the negative offset
    // carries the time over into the next day.
    std::vector<BbsEntry> boards = {board("summer", "1"), board("winter", "2"), board("tokyo", "3"),
                                    board("midnight", "4")};
    boards[0].lastCalled = at(25, 2, 30, 120);   // 00:30 UTC
    boards[1].lastCalled = at(25, 2, 10, 60);    // 01:10 UTC
    boards[2].lastCalled = at(25, 9, 0, 540);    // 00:00 UTC
    boards[3].lastCalled = at(24, 23, 50, -60);  // 00:50 UTC on the 25th
    sortBoards(boards, SortOrder::LastCall);
    std::string order;
    for (const BbsEntry& b : boards) order += b.address;
    EXPECT_EQ(order, "2413");
}

TEST(TransferFolders, NamesTypedAndNamesFromTheRemote) {
    TransferFolders folders;
    EXPECT_EQ(folders.downloadPath("game.prg"), "game.prg");
    // Even with no folder set, a name from the remote is cut to its last part, while a typed name
    // is left as it is.
    EXPECT_EQ(folders.remoteDownloadPath("../../.profile"), ".profile");
    // One folder is given without a slash at its end and one with it; both must join to a name
    // with exactly one slash.
    folders.setDownloadFolder("/home/c64/downloads");
    folders.setUploadFolder("/home/c64/up/");
    struct Case {
        const char* name;
        const char* download;
        const char* upload;
        const char* remote;
    };
    // Typed names keep their subfolders, "..", and absolute paths, which replace the folder. From
    // a remote name only what follows the last slash or backslash counts, so "sub/x.seq" lands as
    // "x.seq" directly in the download folder. When that leaves nothing, as in "ends/", or only
    // "..", the result is an empty path.
    const Case cases[] = {
        {"game.prg", "/home/c64/downloads/game.prg", "/home/c64/up/game.prg",
         "/home/c64/downloads/game.prg"},
        {"sub/x.seq", "/home/c64/downloads/sub/x.seq", "/home/c64/up/sub/x.seq",
         "/home/c64/downloads/x.seq"},
        {"/tmp/abs", "/tmp/abs", "/tmp/abs", "/home/c64/downloads/abs"},
        {"..", "/home/c64/downloads/..", "/home/c64/up/..", ""},
        {"dir\\..\\evil", "/home/c64/downloads/dir\\..\\evil", "/home/c64/up/dir\\..\\evil",
         "/home/c64/downloads/evil"},
        {"ends/", "/home/c64/downloads/ends/", "/home/c64/up/ends/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folders.downloadPath(c.name), c.download);
        EXPECT_EQ(folders.uploadPath(c.name), c.upload);
        EXPECT_EQ(folders.remoteDownloadPath(c.name), c.remote);
    }
}

}  // namespace
}  // namespace kestrel
