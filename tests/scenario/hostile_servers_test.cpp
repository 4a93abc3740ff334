// The real program on a telnet: line to servers that misbehave: floods of
// negotiation, a subnegotiation that never ends, servers that ask and ask
// but never read the answers, and a Synch (urgent data). Whatever the
// server does, the terminal keeps serving its keys and screen, shows none
// of the negotiation, and Alt-X then y ends it.

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "bbs_session.h"
#include "run_binary.h"

namespace kestrel::test {
namespace {

// tests/lines/hostile_server.py behaving as `behaviour`; port 0 when it
// did not start.
class HostileServer {
  public:
    explicit HostileServer(const std::string& behaviour) {
        const std::string command = "exec /usr/bin/python3 '" KESTREL_TEST_SOURCE_DIR
                                    "/tests/lines/hostile_server.py' " +
                                    behaviour + " 30";
        pipe_ = popen(command.c_str(), "r");
        char line[64] = {};
        if (pipe_ != nullptr && fgets(line, sizeof line, pipe_) != nullptr &&
            std::string(line).rfind("PORT ", 0) == 0) {
            port_ = std::stoi(std::string(line).substr(5));
        }
    }
    ~HostileServer() {
        // The server ends when the program has closed its side.
        if (pipe_ != nullptr) pclose(pipe_);
    }
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;
    int port() const { return port_; }

  private:
    FILE* pipe_ = nullptr;
    int port_ = 0;
};

struct HostileCase {
    const char* behaviour;
    // A row the screen must show; empty: the start screen's last line.
    const char* row;
};

class HostileServers : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileServers, TheTerminalStaysServedAndAltXEndsIt) {
    HostileServer server(GetParam().behaviour);
    ASSERT_NE(server.port(), 0);
    BbsSession session;
    const std::string row =
        *GetParam().row != '\0' ? GetParam().row : "Hit Alt-Z for help on more options!";
    // Alt-X then y, typed while the server goes on, end the program.
    const std::string script =
        "wait 150\n"
        "until " +
        row +
        " 300\n"
        "dump screen.json\n"
        "key Alt-X\n"
        "wait 20\n"
        "type y\n"
        "wait 3000\n";
    const RunResult result =
        session.run(script, {"--com1=telnet:127.0.0.1:" + std::to_string(server.port()), "B38400"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Thank you for using"), std::string::npos);
    const std::vector<std::string> rows = session.rows("screen.json");
    ASSERT_EQ(rows.size(), 25u) << result.err;
    // Nothing of the negotiation reaches the screen: below the start
    // screen only the text a case expects.
    std::string below;
    for (std::size_t i = 7; i < rows.size(); ++i) below += rows[i];
    EXPECT_NE(session.screen("screen.json").find(row), std::string::npos);
    EXPECT_EQ(below, GetParam().row) << session.screen("screen.json");
}

INSTANTIATE_TEST_SUITE_P(Behaviours, HostileServers,
                         ::testing::Values(HostileCase{"nop-flood", ""},
                                           HostileCase{"sb-flood", ""},
                                           HostileCase{"ttype-noread", ""},
                                           HostileCase{"echo-noread", ""},
                                           HostileCase{"urgent", "BEFOREAFTER"}),
                         [](const auto& tested) {
                             std::string name = tested.param.behaviour;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace kestrel::test
