// The display as the terminal loop drives it on the test machine: the banner
// typed at start, the block cursor blinking while the line is quiet,
// received bytes taken in slices of 80, and typed keys echoed by the line.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "program/program.h"
#include "support/screen_text.h"
#include "support/test_machine.h"

namespace kestrel::test {
namespace {

constexpr int64_t kCentisecond_us = 10000;

class TerminalLoopTest : public ::testing::Test {
  protected:
    void SetUp() override { program.startUp(); }

    const uint8_t* memory() { return tm.machine().adapter().text.data(); }
    uint8_t codeAt(int row, int col) { return memory()[((row - 1) * 40 + col - 1) * 2]; }
    std::string shown(int firstRow, int lastRow) {
        return screenText(memory(), program.state().charset, firstRow, lastRow);
    }
    // Runs terminal-loop passes for `cs` centiseconds of virtual time; `each`
    // sees the screen after every pass.
    void runFor(
        int cs, const std::function<void()>& each = [] {}) {
        tm.runUntil(
            [&] {
                program.loopPass();
                each();
                return false;
            },
            cs * kCentisecond_us);
    }
    Centiseconds now() { return program.clock().now(); }

    TestMachine tm;
    Program program{tm.platform()};
};

TEST_F(TerminalLoopTest, StartShowsTheBannerAndTheSpeedNotice) {
    runFor(100);
    EXPECT_EQ(shown(1, 9), block(R"(
Kestrel Term v0.76
A Commodore 64 terminal for PETSCII
bulletin boards, by its developers.

2400 baud set, Alt-B to change.
Hit Alt-Z for help on more options!



)"));
    EXPECT_EQ(program.screen().cursor(), (ScreenPosition{8, 1}));
    EXPECT_EQ(tm.line().sent(), "");  // typed locally, nothing sent
    EXPECT_EQ(tm.machine().adapter().overscan, 14);
}

TEST_F(TerminalLoopTest, BlockCursorBlinksEvery33CentisecondsWhileQuiet) {
    // The first quiet pass draws the cursor at once; after that it toggles
    // as soon as more than 33 centiseconds have passed since the last toggle.
    std::vector<Centiseconds> toggles;
    uint8_t last = codeAt(8, 1);
    const Centiseconds start = now();
    runFor(300, [&] {
        if (codeAt(8, 1) != last) {
            last = codeAt(8, 1);
            toggles.push_back(now());
        }
    });
    ASSERT_GE(toggles.size(), 8u);
    EXPECT_LE(toggles[0] - start, 1);
    for (std::size_t i = 1; i < toggles.size(); ++i) EXPECT_EQ(toggles[i] - toggles[i - 1], 34);

    // Snapshots every 0.2 s see the cursor both drawn and hidden.
    int drawn = 0;
    int hidden = 0;
    for (int i = 0; i < 10; ++i) {
        runFor(20);
        const uint8_t code = codeAt(8, 1);
        EXPECT_TRUE(code == 32 + 128 || code == 32) << int{code};
        (code == 32 + 128 ? drawn : hidden)++;
    }
    EXPECT_GT(drawn, 0);
    EXPECT_GT(hidden, 0);
}

TEST_F(TerminalLoopTest, ReceivedCharacterReplacesTheCursorWhichFollowsAtOnce) {
    runFor(5);
    ASSERT_EQ(codeAt(8, 1), 32 + 128);  // drawn
    tm.line().queueReceive("A");
    ASSERT_TRUE(tm.runUntil(
        [&] {
            program.loopPass();
            return codeAt(8, 1) == 1;
        },
        5 * kCentisecond_us));
    // The very next quiet pass draws the cursor at the new place.
    program.loopPass();
    EXPECT_EQ(codeAt(8, 2), 32 + 128);
    EXPECT_EQ(codeAt(8, 1), 1);
}

TEST_F(TerminalLoopTest, ReceivedBytesComeInSlicesOf80) {
    Text burst;
    for (int i = 0; i < 200; ++i) burst += static_cast<char>(65 + i % 26);
    tm.line().queueReceive(burst);
    ASSERT_TRUE(tm.runUntil([&] { return program.uart().comReceiveCount() == 200; },
                            200 * kCentisecond_us));

    Text taken;
    for (const std::size_t expected : {80u, 80u, 40u, 0u}) {
        const Text slice = program.display().readReceived();
        EXPECT_EQ(slice.size(), expected);
        taken += slice;
    }
    EXPECT_EQ(taken, burst);

    // One loop pass shows one slice: 80 characters, two rows.
    tm.line().queueReceive(burst);
    ASSERT_TRUE(tm.runUntil([&] { return program.uart().comReceiveCount() == 200; },
                            200 * kCentisecond_us));
    program.loopPass();
    EXPECT_EQ(program.screen().cursor(), (ScreenPosition{10, 1}));
    EXPECT_EQ(program.uart().comReceiveCount(), 120);
}

TEST_F(TerminalLoopTest, TypedKeyGoesOutAndTheEchoShowsOnce) {
    struct Case {
        const char* name;
        Text key;
        bool halfDuplex;
        Text sent;
        std::string row3;
    };
    const Case cases[] = {
        {"full duplex: only the echo shows", "a", false, "A", "a"},
        {"half duplex: shown locally and echoed", "a", true, "A", "aa"},
        {"shifted letter", "Q", false, Text(1, static_cast<char>(209)), "Q"},
        {"the C= prefix sends a zero byte and shows nothing", "\t", true, Text(1, '\0'), ""},
    };
    // The far end sends back every byte it gets.
    tm.line().setResponder([](ScriptedLine& line, uint8_t byte) {
        line.queueReceive(Text(1, static_cast<char>(byte)));
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program.display().displayCode(147);
        ASSERT_FALSE(program.keys().commodorePending());
        program.display().displayCode(17);
        program.display().displayCode(17);  // row 3, out of the banner's way
        tm.line().takeSent();
        program.state().halfDuplex = c.halfDuplex ? kTrue : kFalse;
        tm.pressKey(c.key);
        runFor(10);
        EXPECT_EQ(tm.line().sent(), c.sent);
        EXPECT_EQ(shown(3, 3), c.row3 + "\n");
    }
}

}  // namespace
}  // namespace kestrel::test
