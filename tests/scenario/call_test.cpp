// Calling a BBS with the real program: Alt-D, the address, Return; the
// modem connects, the BBS's PETSCII screen shows, and what the user types
// reaches the BBS as PETSCII bytes. Once on a raw TCP BBS and once on a
// telnet BBS that opens with option negotiation.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bbs_session.h"

namespace kestrel::test {
namespace {

class Call : public ::testing::TestWithParam<BbsLine> {};

TEST_P(Call, DialledBbsShowsItsScreenAndGetsTheKeysAsPetscii) {
    std::vector<std::string> steps = answerSteps();
    steps.insert(steps.end(), {"print Your name? ", "expect \\r", "print \\rHello!\\r"});
    BbsPeer peer(GetParam(), steps);
    ASSERT_NE(peer.port(), 0);
    BbsSession session;
    const RunResult result = session.run(dialScript(peer) +
                                         "until Your name? 500\n"
                                         "type hi There\n"
                                         "key Enter\n"
                                         "until Hello! 500\n"
                                         "dump bbs.json\n");
    const std::vector<std::string> report = peer.finish();
    ASSERT_EQ(result.status, 0) << result.err << joined(report);

    // The Return that woke the BBS, then the name: small letters as 65-90,
    // the capital as 212, the blank, and Return as 13.
    EXPECT_EQ(report, (std::vector<std::string>{"CONNECTED 1", "SAW 0d", "SAW 484920d4484552450d",
                                                "DONE"}));

    // The BBS cleared the screen (the banner went) and wrote from the top.
    const std::vector<std::string> rows = session.rows("bbs.json");
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0], kWelcome);
    EXPECT_EQ(rows[1], "Your name?");
    EXPECT_EQ(rows[2], "Hello!");
    EXPECT_EQ(session.screen("bbs.json").find("Kestrel Term v0.76"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(RawAndTelnet, Call, ::testing::Values(BbsLine::Raw, BbsLine::Telnet),
                         [](const auto& tested) {
                             return tested.param == BbsLine::Raw ? "Raw" : "Telnet";
                         });

// A BBS that sends its menu the moment the call is up: the dialer's reply
// ends with the CONNECT line, and every byte after it reaches the screen,
// at 2400 and at 38400 bit/s, raw and telnet.
struct MenuCase {
    const char* name;
    BbsLine line;
    const char* speed;  // the program's own B option
};

class MenuAtOnce : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuAtOnce, EveryByteOfTheMenuShows) {
    std::vector<std::string> rows;
    std::string menu = "\\x93";
    for (int i = 1; i <= 24; ++i) {
        char row[48];
        std::snprintf(row, sizeof row, "Menu line %02d: %s", i,
                      std::string(25, static_cast<char>('a' + i)).c_str());
        rows.emplace_back(row);
        menu += rows.back() + (i < 24 ? "\\r" : "");
    }
    BbsPeer peer(GetParam().line, {"answer", "print " + menu, "pause 1"});
    ASSERT_NE(peer.port(), 0);
    BbsSession session;
    const RunResult result =
        session.run(dialKeys(peer) + "until " + rows.back() + " 3000\n" + "dump menu.json\n",
                    {GetParam().speed});
    const std::vector<std::string> report = peer.finish();
    ASSERT_EQ(result.status, 0) << result.err << joined(report);
    const std::vector<std::string> shown = session.rows("menu.json");
    ASSERT_EQ(shown.size(), 25u);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(shown[i], rows[i]) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(Speeds, MenuAtOnce,
                         ::testing::Values(MenuCase{"Raw2400", BbsLine::Raw, "B2400"},
                                           MenuCase{"Raw38400", BbsLine::Raw, "B38400"},
                                           MenuCase{"Telnet2400", BbsLine::Telnet, "B2400"},
                                           MenuCase{"Telnet38400", BbsLine::Telnet, "B38400"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace kestrel::test
