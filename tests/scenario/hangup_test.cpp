// Ending a call from either side with the real program: Alt-H and "y" drop
// DTR, the modem hangs up and the BBS sees the call end while the program
// goes on (it calls again with the number the dialer kept); a BBS that hangs
// up leaves "NO CARRIER" on the screen.

#include <gtest/gtest.h>

#include <string>

#include "bbs_session.h"

namespace kestrel::test {
namespace {

TEST(HangUp, AltHEndsTheCallAndTheBbsHangingUpShowsNoCarrier) {
    std::vector<std::string> steps = answerSteps();
    steps.insert(steps.end(), {"wait-hangup", "answer", "expect \\r", "print Welcome back\\r",
                               "expect G", "print Goodbye\\r", "hangup"});
    BbsPeer peer(BbsLine::Raw, steps);
    ASSERT_NE(peer.port(), 0);
    BbsSession session;
    const RunResult result = session.run(dialScript(peer) +
                                         "key Alt-H\n"
                                         "until ARE YOU SURE? 300\n"
                                         "key y\n"
                                         "until no carrier 1000\n"
                                         "dump ours.json\n"
                                         "key Alt-C\n"
                                         "key Alt-D\n"
                                         "until NUMBER TO DIAL: 300\n"
                                         // The number of the last call is offered again.
                                         "key Enter\n"
                                         "until CONNECT 1500\n"
                                         "key Space\n"
                                         "key Enter\n"
                                         "until Welcome back 1000\n"
                                         "type g\n"
                                         "until no carrier 1000\n"
                                         "dump theirs.json\n");
    const std::vector<std::string> report = peer.finish();
    ASSERT_EQ(result.status, 0) << result.err << joined(report);
    // The first call was over before the second came.
    EXPECT_EQ(report, (std::vector<std::string>{"CONNECTED 1", "SAW 0d", "CLOSED", "CONNECTED 2",
                                                "SAW 0d", "SAW 47", "HUNG UP", "DONE"}));

    const std::string ours = session.screen("ours.json");
    EXPECT_NE(ours.find(kWelcome), std::string::npos) << ours;
    const std::vector<std::string> theirs = session.rows("theirs.json");
    ASSERT_EQ(theirs.size(), 25u);
    EXPECT_EQ(theirs[0], "Welcome back");
    EXPECT_EQ(theirs[1], "Goodbye");
    // The modem's own text, sent as it comes (PETSCII shows its capitals as
    // small letters in this set), below the BBS's last line.
    const std::string text = session.screen("theirs.json");
    const auto goodbye = text.find("Goodbye");
    const auto noCarrier = text.find("no carrier");
    ASSERT_NE(noCarrier, std::string::npos) << text;
    EXPECT_GT(noCarrier, goodbye) << text;
    EXPECT_EQ(text.find("no carrier", noCarrier + 1), std::string::npos) << text;
}

// On a line connected at start-up (telnet:, tcp:) Alt-H's DTR drop is the
// hang-up: the connection closes, and the terminal goes on without carrier.
class HangUpDirect : public ::testing::TestWithParam<BbsLine> {};

TEST_P(HangUpDirect, AltHClosesTheConnection) {
    BbsPeer peer(GetParam(), {"answer", "print Hello there\\r", "wait-hangup"});
    ASSERT_NE(peer.port(), 0);
    BbsSession session;
    const std::string line = GetParam() == BbsLine::Raw ? "tcp:" : "telnet:";
    const RunResult result = session.run(
        "until Hello there 500\n"
        "key Alt-H\n"
        "until ARE YOU SURE? 300\n"
        "key y\n"
        "wait 300\n"
        "type still here\n"
        "wait 50\n"
        "dump after.json\n",
        {"--com1=" + line + peer.address()});
    const std::vector<std::string> report = peer.finish();
    ASSERT_EQ(result.status, 0) << result.err << joined(report);
    EXPECT_EQ(report, (std::vector<std::string>{"CONNECTED 1", "CLOSED", "DONE"}));
    EXPECT_NE(session.screen("after.json").find("Hello there"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(RawAndTelnet, HangUpDirect,
                         ::testing::Values(BbsLine::Raw, BbsLine::Telnet), [](const auto& tested) {
                             return tested.param == BbsLine::Raw ? "Raw" : "Telnet";
                         });

}  // namespace
}  // namespace kestrel::test
