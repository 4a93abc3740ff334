// Downloads and the terminal loop when the line itself fails: the telnet
// peer resets the connection, the program behind an exec: line is killed,
// the pseudo-terminal behind a serial: line goes away. Each with the real
// backend on the real clock, and a peer that fails part-way.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "live_terminal.h"
#include "platform/line/device/exec_line.h"
#include "support/scratch_dir.h"

namespace kestrel::test {
namespace {

const std::string kRemote = KESTREL_TEST_SOURCE_DIR "/tests/faults/xmodem_remote.py";

std::string sample(std::size_t count) {
    std::string data(count, '\0');
    for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return data;
}

bool containsNoCase(std::string text, std::string part) {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    return lower(std::move(text)).find(lower(std::move(part))) != std::string::npos;
}

// The telnet remote: a process that prints its port first.
class TelnetRemote {
  public:
    TelnetRemote(const std::string& dataPath, int blocks) {
        const std::string command = "exec /usr/bin/python3 '" + kRemote + "' telnet '" + dataPath +
                                    "' " + std::to_string(blocks);
        pipe_ = popen(command.c_str(), "r");
        char line[64] = {};
        if (pipe_ != nullptr && fgets(line, sizeof line, pipe_) != nullptr &&
            std::string(line).rfind("PORT ", 0) == 0) {
            port_ = std::stoi(line + 5);
        }
    }
    ~TelnetRemote() {
        if (pipe_ != nullptr) pclose(pipe_);
    }
    TelnetRemote(const TelnetRemote&) = delete;
    TelnetRemote& operator=(const TelnetRemote&) = delete;
    int port() const { return port_; }
    // True once the remote said it reset the connection.
    bool reset() {
        char line[64] = {};
        return pipe_ != nullptr && fgets(line, sizeof line, pipe_) != nullptr &&
               std::string(line) == "RESET\n";
    }

  private:
    FILE* pipe_ = nullptr;
    int port_ = 0;
};

TEST(LineFaults, TelnetResetMidDownloadKeepsTheReceivedBlocksAndTheTerminalGoesOn) {
    ScratchDir dir;
    const std::string data = sample(700);
    ScratchDir::write(dir / "source", data);
    TelnetRemote remote(dir / "source", 2);
    ASSERT_NE(remote.port(), 0);

    LiveTerminal terminal("telnet:127.0.0.1:" + std::to_string(remote.port()));
    ASSERT_EQ(terminal.lineError(), "");
    ASSERT_TRUE(terminal.runUntil([&] { return terminal.line()->status().dcd; }, 10'000));
    const std::string before = terminal.screen();

    const LiveTerminal::Download d = terminal.download(dir / "dl");
    EXPECT_EQ(d.lastMessage, "** Carrier lost **") << d.messages;
    EXPECT_TRUE(remote.reset());
    // The two acknowledged blocks stay; the half block that came before the
    // reset does not.
    EXPECT_EQ(ScratchDir::read(dir / "dl"), data.substr(0, 256));

    EXPECT_EQ(terminal.screen(), before);
    terminal.type("hello");
    EXPECT_TRUE(terminal.runUntil([&] { return terminal.keysWaiting() == 0; }, 2'000));
    EXPECT_TRUE(terminal.runFor(100));
}

TEST(LineFaults, ExecPeerKilledMidDownloadEndsWithCarrierLostAndKeepsTheBlocks) {
    ScratchDir dir;
    const std::string data = sample(1000);
    ScratchDir::write(dir / "source", data);
    LiveTerminal terminal("exec:exec /usr/bin/python3 '" + kRemote + "' stdio '" +
                          (dir / "source") + "' 3");
    ASSERT_EQ(terminal.lineError(), "");

    const LiveTerminal::Download d = terminal.download(dir / "dl");
    EXPECT_EQ(d.lastMessage, "** Carrier lost **") << d.messages;
    EXPECT_EQ(ScratchDir::read(dir / "dl"), data.substr(0, 384));
    auto* peer = dynamic_cast<ExecLine*>(terminal.line());
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->exitStatus(), 128 + SIGKILL);

    // Keys typed afterwards go to a line with no program behind it.
    terminal.type("more");
    EXPECT_TRUE(terminal.runUntil([&] { return terminal.keysWaiting() == 0; }, 2'000));
    EXPECT_TRUE(terminal.runFor(100));
}

// socat joining two pseudo-terminals, DIR/a for the terminal and DIR/b for
// the test; stop() is the cable pulled.
class PtyPair {
  public:
    explicit PtyPair(const ScratchDir& dir) : a_(dir / "a"), b_(dir / "b") {
        pid_ = fork();
        if (pid_ == 0) {
            const std::string left = "PTY,rawer,link=" + a_;
            const std::string right = "PTY,rawer,link=" + b_;
            execlp("socat", "socat", left.c_str(), right.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        eventually([&] { return std::filesystem::exists(a_) && std::filesystem::exists(b_); },
                   5'000);
    }
    ~PtyPair() { stop(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& a() const { return a_; }
    const std::string& b() const { return b_; }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

  private:
    std::string a_;
    std::string b_;
    pid_t pid_ = 0;
};

TEST(LineFaults, SerialDeviceGoneWhileTheTerminalRunsLeavesItUsable) {
    ScratchDir dir;
    PtyPair pty(dir);
    ASSERT_TRUE(std::filesystem::exists(pty.b()));
    LiveTerminal terminal("serial:" + pty.a());
    ASSERT_EQ(terminal.lineError(), "");
    const int bbs = open(pty.b().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(bbs, 0);
    ASSERT_EQ(write(bbs, "\x93READY.", 7), 7);
    ASSERT_TRUE(
        terminal.runUntil([&] { return containsNoCase(terminal.screen(), "ready."); }, 5'000));
    close(bbs);

    pty.stop();
    EXPECT_TRUE(terminal.runFor(200));
    EXPECT_TRUE(containsNoCase(terminal.screen(), "ready."));
    terminal.type("still here");
    EXPECT_TRUE(terminal.runUntil([&] { return terminal.keysWaiting() == 0; }, 2'000));

    // The carrier is gone: a download stops right after the window opens
    // and leaves no file.
    const LiveTerminal::Download d = terminal.download(dir / "dl");
    EXPECT_EQ(d.lastMessage, "** Carrier lost **") << d.messages;
    EXPECT_FALSE(std::filesystem::exists(dir / "dl"));
    EXPECT_TRUE(terminal.runFor(100));
}

}  // namespace
}  // namespace kestrel::test
