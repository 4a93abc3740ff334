// Calling a BBS with the real program: Alt-D, the address, Return; the
// modem connects, the BBS's PETSCII screen shows, and what the user types
// reaches the BBS as PETSCII bytes. Once on a raw TCP BBS and once on a
// telnet BBS that opens with option negotiation.

#include <gtest/gtest.h>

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
                         [](const auto& info) {
                             return info.param == BbsLine::Raw ? "Raw" : "Telnet";
                         });

}  // namespace
}  // namespace kestrel::test
