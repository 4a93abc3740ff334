// The real program against a real telnet server: the system's telnetd under
// socat, its login program replaced by a script. When the program on the
// server's terminal flushes its output (sx and rx do so as they exit),
// telnetd sends a Synch: IAC as TCP urgent data, then the Data Mark. The
// terminal keeps the urgent byte in the stream and shows nothing of it.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "bbs_session.h"
#include "support/loopback_server.h"

extern char** environ;

namespace kestrel::test {
namespace {

constexpr const char* kTelnetd = "/usr/sbin/telnetd";

TEST(Telnetd, ASynchAfterTheServersFlushShowsNothing) {
    struct stat st {};
    ASSERT_EQ(stat(kTelnetd, &st), 0) << "scripts/install-deps.sh installs telnetd";
    BbsSession session;
    const std::string login = session.dir() / "login.sh";
    ScratchDir::write(login,
                      "#!/bin/sh\n"
                      "printf 'BEFORE'\n"
                      "sleep 0.5\n"
                      // What sx and rx do as they end: the terminal's
                      // output is flushed, and telnetd sends a Synch.
                      "python3 -c 'import termios; termios.tcflush(1, termios.TCOFLUSH)'\n"
                      "sleep 0.5\n"
                      "printf 'AFTER\\r'\n"
                      "sleep 3\n");
    chmod(login.c_str(), 0755);

    const int port = test::LoopbackServer::closedPort();
    const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
    const std::string server = "EXEC:" + std::string(kTelnetd) + " -h -E " + login + ",nofork";
    const char* argv[] = {"/usr/bin/timeout", "20",           "/usr/bin/socat",
                          listen.c_str(),     server.c_str(), nullptr};
    pid_t socat = -1;
    ASSERT_EQ(posix_spawn(&socat, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    usleep(300'000);  // socat listening

    const RunResult result = session.run(
        "until beforeafter 500\n"
        "dump screen.json\n",
        {"--com1=telnet:127.0.0.1:" + std::to_string(port)});
    kill(socat, SIGTERM);
    waitpid(socat, nullptr, 0);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> rows = session.rows("screen.json");
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[7], "beforeafter") << session.screen("screen.json");
}

}  // namespace
}  // namespace kestrel::test
