// The run-time's text console on the adapter: width, print window, printing
// with wrap and scroll, clearing, the cursor, and the copy to standard output.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/pc/console_model.h"
#include "platform/pc/text_adapter.h"
#include "platform/pc/video_bios_model.h"

namespace kestrel {
namespace {

// Drives a console model that writes through a BIOS model into a text adapter, then reads back
// cells, attributes, cursor and copied output to see what each call left behind. Googletest builds
// a new fixture for every test, so no screen content, colour or viewport carries over. Console
// rows and columns count from 1. Because printing ends the line unless told otherwise, the tests
// pass false wherever a line end would move the cursor or scroll.
class ConsoleTest : public ::testing::Test {
  protected:
    ConsoleTest() : bios(adapter), console(adapter, bios, out) {}

    // Trailing blanks are cut, so padding written by a test is not visible here. On a blank row
    // the search returns npos, and npos + 1 wraps to 0, which gives an empty string.
    std::string rowText(int row) {
        std::string s;
        for (int col = 1; col <= adapter.columns(); ++col) {
            s.push_back(static_cast<char>(console.readChar(row, col)));
        }
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

    // Members are built in this order, and the console is given the other three, so it has to stay
    // last.
    TextAdapter adapter;
    VideoBiosModel bios;
    std::ostringstream out;
    ConsoleModel console;
};

TEST_F(ConsoleTest, SetWidthSetsTheModeOnlyWhenItDiffers) {
    console.setWidth(40, 25);
    EXPECT_EQ(adapter.mode, 1);
    console.print("kept");
    // Asking for the current size again must leave the text alone; the change to 80 columns below
    // does clear it.
    console.setWidth(40, 25);
    EXPECT_EQ(rowText(1), "kept");

    console.setWidth(80, 25);
    EXPECT_EQ(adapter.mode, 3);
    EXPECT_EQ(rowText(1), "");
}

TEST_F(ConsoleTest, PrintWritesInTheConsoleColoursAndCopiesEightyColumnTextToOut) {
    console.setColour(14, 1);
    console.print("Hello");
    // Without the line end the cursor stays behind the "A", so "B" joins it on row 2 and in the
    // copied output.
    console.print("A", false);
    console.print("B");

    EXPECT_EQ(rowText(1), "Hello");
    EXPECT_EQ(rowText(2), "AB");
    // The attribute holds the background in the high nibble: 1 * 16 + 14 = 0x1E.
    EXPECT_EQ(console.readAttr(1, 1), 0x1E);
    EXPECT_EQ(console.readAttr(2, 2), 0x1E);
    EXPECT_EQ(console.cursorRow(), 3);
    EXPECT_EQ(console.cursorCol(), 1);
    EXPECT_EQ(out.str(), "Hello\nAB\n");
}

TEST_F(ConsoleTest, FortyColumnPrintsStayOnTheScreenOnly) {
    console.setWidth(40, 25);
    console.print("terminal");
    EXPECT_EQ(rowText(1), "terminal");
    EXPECT_EQ(out.str(), "");
}

TEST_F(ConsoleTest, CodePage437TextReachesOutAsUtf8) {
    console.print("\xB3 x \xC4");
    EXPECT_EQ(console.readChar(1, 1), 0xB3);
    EXPECT_EQ(out.str(), "\u2502 x \u2500\n");
}

TEST_F(ConsoleTest, PrintWrapsAtTheLastColumn) {
    console.setWidth(40, 25);
    // Of the 43 characters, 40 fill row 1 and three go to row 2, which leaves the cursor at column
    // 4.
    console.print(std::string(40, 'a') + "bcd", false);
    EXPECT_EQ(rowText(1), std::string(40, 'a'));
    EXPECT_EQ(rowText(2), "bcd");
    EXPECT_EQ(console.cursorRow(), 2);
    EXPECT_EQ(console.cursorCol(), 4);
}

TEST_F(ConsoleTest, PrintScrollsInsideTheViewportOnly) {
    console.setWidth(40, 25);
    for (int row = 1; row <= 25; ++row) {
        console.locate(row, 1);
        // Rows 1 to 25 get the letters A to Y. A line end on row 25 would scroll them.
        console.print(std::string(1, static_cast<char>('A' + row - 1)), false);
    }
    console.setViewport(5, 10);
    EXPECT_EQ(console.cursorRow(), 5);
    console.setColour(7, 2);
    console.locate(10, 1);
    // The line end on row 10, the viewport's last, scrolls rows 5 to 10 only: the "E" of row 5 is
    // lost, and the new bottom row is filled in the current colours, 2 * 16 + 7 = 0x27.
    console.print("new");

    EXPECT_EQ(rowText(4), "D");
    EXPECT_EQ(rowText(5), "F");    // old row 6 moved up
    EXPECT_EQ(rowText(9), "new");  // the row written on, moved up
    EXPECT_EQ(rowText(10), "");
    EXPECT_EQ(console.readAttr(10, 40), 0x27);
    EXPECT_EQ(rowText(11), "K");
    EXPECT_EQ(console.cursorRow(), 10);
}

TEST_F(ConsoleTest, ClearFillsTheViewportAndHomesTheCursor) {
    console.setWidth(40, 25);
    console.print("top");
    console.locate(25, 1);
    console.print("bottom", false);
    console.setViewport(2, 24);
    console.setColour(13, 0);
    console.locate(7, 7);
    console.print("middle", false);

    console.clear();

    EXPECT_EQ(rowText(1), "top");
    EXPECT_EQ(rowText(7), "");
    // Cleared cells take the current colours, 13 on 0, while rows 1 and 25 lie outside the
    // viewport and keep their text.
    EXPECT_EQ(console.readAttr(7, 7), 0x0D);
    EXPECT_EQ(rowText(25), "bottom");
    EXPECT_EQ(console.cursorRow(), 2);
    EXPECT_EQ(console.cursorCol(), 1);
}

TEST_F(ConsoleTest, CursorShapeAndVisibilityAreSetApart) {
    console.setCursorShape(9, 9);
    console.showCursor(false);
    EXPECT_FALSE(adapter.cursorVisible);
    EXPECT_EQ(adapter.cursorStart, 9);
    EXPECT_EQ(adapter.cursorEnd, 9);

    console.setCursorShape(8, 9);  // stays hidden
    EXPECT_FALSE(adapter.cursorVisible);
    console.showCursor(true);
    EXPECT_TRUE(adapter.cursorVisible);
    EXPECT_EQ(adapter.cursorStart, 8);
    EXPECT_EQ(adapter.cursorEnd, 9);

    // The adapter counts from 0, so row 3, column 17 arrives there as 2 and 16.
    console.locate(3, 17);
    EXPECT_EQ(adapter.cursorRow, 2);
    EXPECT_EQ(adapter.cursorCol, 16);
    EXPECT_EQ(console.cursorRow(), 3);
    EXPECT_EQ(console.cursorCol(), 17);
}

}  // namespace
}  // namespace kestrel
