// The backscroll ring and its viewer on the test machine: lines that leave
// the screen go into the 400-slot ring, and the viewer, driven by scripted
// keys, shows them with its scrolling limits, erase and set switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/pc/frontend.h"
#include "platform/pc/keyboard_queue.h"
#include "program/program.h"
#include "support/screen_text.h"
#include "support/test_machine.h"

namespace kestrel::test {
namespace {

constexpr int kRing = 400;
constexpr int kWindow = 23;

const Text kUp = TestMachine::extended(72);
const Text kDown = TestMachine::extended(80);
const Text kPgUp = TestMachine::extended(73);
const Text kPgDn = TestMachine::extended(81);
const Text kShiftTab = TestMachine::extended(15);
const Text kCtrlHome = TestMachine::extended(119);
const Text kEsc = "\x1b";

std::vector<Text> times(int n, const Text& key) {
    return std::vector<Text>(static_cast<std::size_t>(n), key);
}

std::string lineText(int number) {
    return "line " + std::to_string(number);
}

// Hands the viewer one key at a time, each only once the one before has
// been taken and handled, and keeps the screen as it stood before each key.
class KeyByKey : public Frontend {
  public:
    KeyByKey(std::vector<Text> keys, TextAdapter& adapter)
        : keys_(keys.begin(), keys.end()), adapter_(adapter) {}
    void pump(Machine& machine) override {
        if (keys_.empty() || machine.keyboard().size() != 0) return;
        screens.emplace_back(adapter_.text.begin(), adapter_.text.begin() + 2000);
        machine.keyboard().push(keys_.front());
        keys_.pop_front();
    }
    void waitEvents(std::vector<pollfd>&, int64_t) override {}

    std::vector<std::vector<uint8_t>> screens;

  private:
    std::deque<Text> keys_;
    TextAdapter& adapter_;
};

class BackscrollTest : public ::testing::Test {
  protected:
    void SetUp() override {
        program.startUp();
        program.display().displayCode(147);
        program.backscroll().erase();
    }

    TerminalState& state() { return program.state(); }
    const uint8_t* memory() { return tm.machine().adapter().text.data(); }
    std::string shown(const uint8_t* cells, int firstRow, int lastRow) {
        return screenText(cells, state().charset, firstRow, lastRow);
    }
    // Lines "line 1" ... "line n", each ended by a carriage return.
    void typeLines(int first, int last) {
        for (int n = first; n <= last; ++n) program.typeLocally(lineText(n) + "\r");
    }
    // The viewer with these keys; Esc is added at the end. Returns the screens
    // seen before each key and, last, the one the viewer leaves.
    std::vector<std::vector<uint8_t>> runViewer(std::vector<Text> keys) {
        keys.push_back(kEsc);
        KeyByKey feeder(keys, tm.machine().adapter());
        tm.machine().setFrontend(&feeder);
        program.backscrollViewer().run();
        tm.machine().setFrontend(nullptr);
        feeder.screens.emplace_back(memory(), memory() + 2000);
        return feeder.screens;
    }
    // The 23 window rows the viewer must show for a given viewEnd, with
    // slot s holding `contents[s]` (an unwritten slot shows its zero bytes
    // as screen code 0, black on black).
    static std::string window(int viewEnd, const std::vector<std::string>& contents) {
        std::string out;
        for (int row = 1; row <= kWindow; ++row) {
            const int slot = (viewEnd - kWindow + row - 1 + kRing) % kRing;
            out += contents[slot] + "\n";
        }
        return out;
    }
    // What the ring holds after lines 1..n were typed from an empty ring.
    static std::vector<std::string> ringAfter(int n) {
        std::vector<std::string> contents(kRing, std::string(40, '@'));
        for (int line = 1; line <= n; ++line) contents[(line - 1) % kRing] = lineText(line);
        return contents;
    }

    TestMachine tm;
    Program program{tm.platform()};
};

TEST_F(BackscrollTest, RingKeepsTheLast400LinesAndWrapsItsPosition) {
    typeLines(1, 399);
    EXPECT_EQ(program.backscroll().next(), 399);
    typeLines(400, 400);
    EXPECT_EQ(program.backscroll().next(), 0);
    EXPECT_EQ(shown(program.backscroll().slot(0), 1, 1), "line 1\n");
    EXPECT_EQ(shown(program.backscroll().slot(399), 1, 1), "line 400\n");
    typeLines(401, 402);
    EXPECT_EQ(program.backscroll().next(), 2);
    EXPECT_EQ(shown(program.backscroll().slot(0), 1, 1), "line 401\n");  // the oldest went
    EXPECT_EQ(shown(program.backscroll().slot(1), 1, 1), "line 402\n");
    EXPECT_EQ(shown(program.backscroll().slot(2), 1, 1), "line 3\n");
}

TEST_F(BackscrollTest, WhichMovesCopyALine) {
    struct Case {
        const char* name;
        std::vector<int> codes;  // from row 5, column 2, with "x" in column 1
        int saved;
    };
    const Case cases[] = {
        {"return", {13}, 1},
        {"shifted return", {141}, 1},
        {"home", {19}, 1},
        {"clear", {147}, 1},
        {"wrap past column 40", std::vector<int>(39, 65), 1},
        {"cursor down, right, up, left", {17, 29, 145, 157}, 0},
        {"delete and insert", {20, 148}, 0},
        {"return then home from row 1, column 1", {13, 19, 19}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program.display().displayCode(147);
        program.backscroll().erase();
        for (int i = 0; i < 4; ++i) program.display().displayCode(17);
        program.display().displayCode(88);  // "x" at row 5, column 1
        for (const int code : c.codes) program.display().displayCode(code);
        EXPECT_EQ(program.backscroll().next(), c.saved);
        if (c.saved > 0) {
            EXPECT_EQ(shown(program.backscroll().slot(0), 1, 1).substr(0, 1), "x");
        }
    }
}

TEST_F(BackscrollTest, NothingIsSavedWhileSavingIsOff) {
    program.backscroll().setEnabled(false);
    typeLines(1, 30);
    program.display().displayCode(147);
    EXPECT_EQ(program.backscroll().next(), 0);
    const uint8_t* slot = program.backscroll().slot(0);
    EXPECT_TRUE(std::all_of(slot, slot + 80, [](uint8_t b) { return b == 0; }));
}

TEST_F(BackscrollTest, ViewerDrawsTheNewestLinesAndItsStatusLines) {
    typeLines(1, 30);
    const auto screens = runViewer({});
    const uint8_t* last = screens.back().data();
    EXPECT_EQ(shown(last, 1, kWindow), window(30, ringAfter(30)));
    EXPECT_EQ(shown(last, 24, 25), block(R"(
    up/down:scroll           esc:exit
  ctrl-home:erase buffer
)"));
    const std::string statusColours = std::string(40, 'F') + "\n";
    EXPECT_EQ(backgroundText(last, 24, 25), statusColours + statusColours);
    EXPECT_EQ(foregroundText(last, 24, 25),
              std::string(40, '0') + "\n" + std::string(40, '0') + "\n");
    // The saved lines keep their own colours: light green on black.
    EXPECT_EQ(foregroundText(last, kWindow, kWindow), std::string(40, 'D') + "\n");
}

TEST_F(BackscrollTest, ViewerScrollsWithinTheRing) {
    struct Case {
        const char* name;
        int lines;
        std::vector<Text> keys;
        int viewEnd;
    };
    std::vector<Text> upDown = times(3, kUp);
    upDown.push_back(kDown);
    const Case cases[] = {
        {"nothing saved: down and page down do nothing", 0, {kDown, kPgDn}, 0},
        {"at the newest line down is refused", 30, {kDown, kPgDn}, 30},
        {"one page back", 30, {kPgUp}, 7},
        {"two pages back reach unwritten slots", 30, {kPgUp, kPgUp}, 384},
        {"page back and forth", 30, {kPgUp, kPgUp, kPgDn, kPgDn}, 30},
        {"lines back and one forward", 30, upDown, 28},
        {"377 lines back at most", 430, times(400, kUp), 53},
        {"page up stops at the same place", 430, times(20, kPgUp), 53},
        {"and page down comes back to the newest", 430,
         [] {
             std::vector<Text> k = times(20, kPgUp);
             for (int i = 0; i < 20; ++i) k.push_back(kPgDn);
             return k;
         }(),
         30},
        {"plain letters do nothing", 30, {"w", "H", "P"}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program.display().displayCode(147);
        program.backscroll().erase();
        typeLines(1, c.lines);
        const auto screens = runViewer(c.keys);
        EXPECT_EQ(shown(screens.back().data(), 1, kWindow), window(c.viewEnd, ringAfter(c.lines)));
    }
}

TEST_F(BackscrollTest, LimitOfTheRingShowsTheOldestLineOnTop) {
    typeLines(1, 430);
    const auto screens = runViewer(times(378, kUp));
    // After 377 steps the top row holds the oldest line kept; the 378th is
    // refused.
    EXPECT_EQ(shown(screens[377].data(), 1, 1), "line 31\n");
    EXPECT_EQ(screens[377], screens[378]);
    EXPECT_EQ(shown(screens.back().data(), kWindow, kWindow), "line 53\n");
}

TEST_F(BackscrollTest, EraseAsksAndOnlyYesEmptiesTheRing) {
    struct Case {
        const char* answer;
        bool erased;
    };
    for (const Case& c : {Case{"y", true}, Case{"Y", true}, Case{"n", false}, Case{"q", false}}) {
        SCOPED_TRACE(c.answer);
        program.display().displayCode(147);
        program.backscroll().erase();
        typeLines(1, 30);
        const auto screens = runViewer({kCtrlHome, c.answer});
        // While the question is up: a light red bar and the question in capitals.
        const uint8_t* asking = screens[1].data();
        EXPECT_EQ(shown(asking, 24, 25), "\n     ERASE BUFFER: ARE YOU SURE? Y/N\n");
        EXPECT_EQ(backgroundText(asking, 24, 25),
                  std::string(40, 'A') + "\n" + std::string(40, 'A') + "\n");
        EXPECT_EQ(foregroundText(asking, 25, 25), std::string(40, '0') + "\n");

        const uint8_t* after = screens.back().data();
        EXPECT_EQ(program.backscroll().next(), c.erased ? 0 : 30);
        // The window stays where it was and is drawn again, the status too.
        EXPECT_EQ(shown(after, 1, kWindow), window(30, ringAfter(c.erased ? 0 : 30)));
        EXPECT_EQ(shown(after, 25, 25), "  ctrl-home:erase buffer\n");
        if (c.erased) {
            const uint8_t* slot = program.backscroll().slot(29);
            EXPECT_TRUE(std::all_of(slot, slot + 80, [](uint8_t b) { return b == 0; }));
        }
    }
}

TEST_F(BackscrollTest, ShiftTabSwitchesTheSetAndTheCallersRestoreUndoesIt) {
    typeLines(1, 5);
    const std::vector<uint8_t> terminal(memory(), memory() + 2000);
    const int row = program.screen().cursor().row;
    program.screen().drawCursor(CursorDraw::Hide);
    program.screen().saveScreen(true);

    const auto screens = runViewer({kShiftTab});
    EXPECT_EQ(state().charset, Charset::Upper);
    const auto& font = tm.machine().adapter().font;
    const auto& data = program.characterSets().fontData();
    EXPECT_TRUE(std::equal(font.begin(), font.end(), data.begin()));
    EXPECT_EQ(screens[0], screens[1]);  // the cells stay; only their look changes

    program.screen().restoreScreen(true);
    EXPECT_EQ(state().charset, Charset::Lower);
    EXPECT_TRUE(std::equal(font.begin(), font.end(), data.begin() + 2048));
    EXPECT_TRUE(std::equal(terminal.begin(), terminal.end(), memory()));
    EXPECT_EQ(program.screen().cursor().row, row);
    EXPECT_EQ(tm.platform().console.cursorRow(), row);
}

}  // namespace
}  // namespace kestrel::test
