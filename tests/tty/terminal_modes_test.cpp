// The host terminal's modes on a pseudo-terminal: what the frontend takes,
// and that everything is given back, also when the program crashes.

#include "platform/tty/terminal_modes.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "pty_pair.h"

namespace kestrel {
namespace {

using test::PtyPair;

// The xterm private modes: 1049 enters and leaves the alternate screen, 25 shows the cursor.
constexpr const char* kEnter = "\x1b[?1049h";
constexpr const char* kLeave = "\x1b[?1049l";
constexpr const char* kCursorShown = "\x1b[?25h";

termios modesOf(int fd) {
    termios t{};
    tcgetattr(fd, &t);
    return t;
}

// Compares the flag words and the two settings that govern non-canonical reads; the other control
// characters and the line speeds are not compared.
bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

TEST(TerminalModesTest, KeyboardIsTakenWholeAndGivenBackAsFound) {
    PtyPair pty(80, 25);
    ASSERT_TRUE(pty.ok());
    const termios found = modesOf(pty.slave());
    {
        TerminalModes modes(pty.slave(), pty.slave());
        ASSERT_TRUE(modes.takeKeyboard());
        const termios taken = modesOf(pty.slave());
        EXPECT_EQ(taken.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(taken.c_iflag & (IXON | ICRNL), 0u);
        EXPECT_NE(taken.c_oflag & OPOST, 0u) << "printed lines must still end as lines";

        // Ctrl-C, Ctrl-Z, Ctrl-S and Return arrive as bytes.
        pty.type("\x03\x1a\x13\r");
        char bytes[8] = {};
        // A count of 4 shows that no byte was used up: ISIG would turn the first two into signals
        // and IXON would swallow the third. The comparison below also catches ICRNL turning Return
        // into a newline.
        EXPECT_EQ(read(pty.slave(), bytes, sizeof bytes), 4);
        EXPECT_EQ(std::string(bytes, 4), "\x03\x1a\x13\r");

        modes.showTerminalScreen();
        modes.giveBack();
        EXPECT_TRUE(sameModes(modesOf(pty.slave()), found));
        const std::string out = pty.drain();
        // If kLeave were missing, its npos would pass this comparison, but the next check would
        // fail, since a search from npos finds nothing.
        EXPECT_LT(out.find(kEnter), out.find(kLeave));
        EXPECT_NE(out.find(kCursorShown, out.find(kLeave)), std::string::npos);

        // Leaves the keyboard taken at the end of the scope, so the check after it tests the
        // destructor alone.
        EXPECT_TRUE(modes.takeKeyboard());  // taken again after a shell
    }
    EXPECT_TRUE(sameModes(modesOf(pty.slave()), found)) << "the destructor gives them back";
}

TEST(TerminalModesTest, CrashSignalGivesTheTerminalBackThenEndsTheProgram) {
    for (const int signal : {SIGSEGV, SIGABRT, SIGQUIT}) {
        SCOPED_TRACE(signal);
        PtyPair pty(80, 25);
        ASSERT_TRUE(pty.ok());
        const termios found = modesOf(pty.slave());
        // The signal has to kill a process, so a child takes it. The modes belong to the
        // pseudo-terminal, not the process, so the parent can check what the child left behind.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Keeps the deliberate crash from leaving a core file.
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            TerminalModes modes(pty.slave(), pty.slave());
            modes.takeKeyboard();
            modes.showTerminalScreen();
            raise(signal);
            _exit(0);  // not reached: the signal ends the child
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Accepts death by signal or a non-zero exit; only a child that got past raise() fails.
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(sameModes(modesOf(pty.slave()), found));
        const std::string out = pty.drain();
        const auto entered = out.find(kEnter);
        ASSERT_NE(entered, std::string::npos);
        EXPECT_NE(out.find(kLeave, entered), std::string::npos);
        // Searches from the leave sequence on, so a cursor shown earlier does not count.
        EXPECT_NE(out.find(kCursorShown, out.find(kLeave, entered)), std::string::npos);
    }
}

TEST(TerminalModesTest, InputThatIsNoTerminalIsLeftAlone) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    {
        // A pipe has no terminal modes to read or set. The inner scope ends the object before its
        // descriptors are closed.
        TerminalModes modes(pipeFds[0], pipeFds[1]);
        EXPECT_FALSE(modes.takeKeyboard());
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
}

}  // namespace
}  // namespace kestrel
