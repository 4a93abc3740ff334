// The screen services on the emulated adapter: characters at the cursor with
// wrap, backscroll copy and scroll, the block cursor, clearing, the
// whole-screen save and restore with the display state, the border and the
// message boxes.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/display_fixture.h"
#include "support/screen_text.h"

namespace kestrel::test {
namespace {

using ScreenTest = DisplayFixture;

TEST_F(ScreenTest, WritingInColumn40WrapsToTheNextRowWithABackscrollCopy) {
    // Three characters fill columns 38 to 40. The wrap comes with the third one itself and does
    // not wait for a fourth.
    moveTo(10, 38);
    for (const int code : {24, 25, 26}) screen().putScreenCode(code, pen());  // x, y, z
    EXPECT_EQ(cursor(), (Cursor{11, 1}));
    EXPECT_EQ(screen().cursor(), (ScreenPosition{11, 1}));
    EXPECT_EQ(screenText(memory(), 1, 10, 11), std::string(37, ' ') + "xyz\n" + "\n");
    ASSERT_EQ(program().backscroll().next(), 1);
    const uint8_t* saved = program().backscroll().slot(0);
    // Row 10 starts at (10 - 1) * 80 bytes, as a row is 40 cells of two bytes. The copy equals the
    // finished row, so it is made after the last character is written, and it keeps the colours
    // too.
    EXPECT_TRUE(std::equal(saved, saved + 80, memory() + 9 * 80));
    EXPECT_EQ(screenText(memory(), 1, 1, 1), "\n");  // nothing scrolled
}

TEST_F(ScreenTest, WritingAtTheLastCellScrollsWithTheBottomRowsFirstColour) {
    typeAt(1, 1, "TOP");
    typeAt(2, 1, "SECOND");
    // Just this cell has background 6. The rest of the row does not, so the colour of the new
    // bottom row can be traced to it.
    typeAt(25, 1, "B", Pen{c64::kLightGreen, 6});
    typeAt(25, 2, "OTTOM");
    moveTo(25, 40);
    screen().putScreenCode('!', pen());
    EXPECT_EQ(cursor(), (Cursor{25, 1}));
    // Rows 1 and 23 to 25 after one scroll: the 6 letters of BOTTOM, 33 blanks and the ! in column
    // 40 now stand on row 24, and row 25 is empty.
    EXPECT_EQ(screenText(memory(), 1, 1, 1) + screenText(memory(), 1, 23, 25),
              "SECOND\n\nBOTTOM" + std::string(33, ' ') + "!\n\n");
    // The new bottom row is blank in the colour byte of the old row 25's first cell.
    EXPECT_EQ(foregroundText(memory(), 25, 25), std::string(40, 'D') + "\n");
    EXPECT_EQ(backgroundText(memory(), 25, 25), std::string(40, '6') + "\n");
    ASSERT_EQ(program().backscroll().next(), 1);  // the finished row only
    EXPECT_EQ(screenText(program().backscroll().slot(0), 1, 1, 1),
              "BOTTOM" + std::string(33, ' ') + "!\n");
}

TEST_F(ScreenTest, ReverseWritesTheReversedTwinInOneCell) {
    struct Case {
        int code;
        int written;
    };
    // 191 is already a reversed twin: reversing it again shows its plain twin.
    const Case cases[] = {{1, 129}, {0, 128}, {32, 160}, {127, 255}, {191, 63}};
    const Pen reversed{c64::kLightGreen, c64::kBlack, true};
    // Reversing flips the top bit of the screen code: 1 becomes 129, and 191 goes back to 191 -
    // 128 = 63. Adding 128 would not fit in the byte for 191.
    for (const Case& c : cases) {
        typeAt(6, 9, "A A");
        moveTo(6, 10);
        screen().putScreenCode(c.code, reversed);
        EXPECT_EQ(codeAt(6, 10), c.written) << c.code;
        // The attribute is the same as for plain text, since the reversal is in the character code
        // and the two colours are not swapped.
        EXPECT_EQ(attrAt(6, 10), 0x0D) << c.code;
        EXPECT_EQ(codeAt(6, 9), 65) << c.code;  // neighbours untouched
        EXPECT_EQ(codeAt(6, 11), 65) << c.code;
        EXPECT_EQ(attrAt(6, 11), 0x0D) << c.code;
        EXPECT_EQ(cursor(), (Cursor{6, 11})) << c.code;
    }
}

// The new character replaces the reversed one the cursor had drawn. If the cursor still counted as
// shown, a later hide would write the saved character over the new one.
TEST_F(ScreenTest, PutScreenCodeForgetsTheDrawnCursor) {
    moveTo(4, 4);
    screen().drawCursor(CursorDraw::Show);
    ASSERT_TRUE(screen().blockCursor().shown);
    screen().putScreenCode(1, pen());
    EXPECT_FALSE(screen().blockCursor().shown);
    EXPECT_EQ(screen().blockCursor().lastTurn, 0);
    EXPECT_EQ(codeAt(4, 4), 1);
}

TEST_F(ScreenTest, BlockCursorOverAColouredCell) {
    typeAt(5, 7, "Q", Pen{c64::kRed, c64::kBlack});
    moveTo(5, 7);
    screen().drawCursor(CursorDraw::Show);
    EXPECT_EQ(codeAt(5, 7), 'Q' + 128);
    // While the cursor is drawn the cell takes the pen's light green, so its own red has to be
    // saved for the hide.
    EXPECT_EQ(attrAt(5, 7), 0x0D);  // the reversed character in the text colour
    EXPECT_EQ(screen().blockCursor().savedChar, 'Q');
    EXPECT_EQ(screen().blockCursor().savedColour, 2);

    // The background changes between drawing and hiding. The hide must combine the saved text
    // colour 2 with the new background 6, giving 0x62, and not bring back the old black.
    setColours(c64::kLightGreen, 6);
    screen().drawCursor(CursorDraw::Hide);
    EXPECT_EQ(codeAt(5, 7), 'Q');
    EXPECT_EQ(attrAt(5, 7), 0x62);  // its own colour over the current background
    EXPECT_FALSE(screen().blockCursor().shown);
}

TEST_F(ScreenTest, CursorModesAndTheBlinkClock) {
    moveTo(3, 3);
    advanceClock_cs(50);
    screen().drawCursor(CursorDraw::Toggle);
    EXPECT_TRUE(screen().blockCursor().shown);
    const Centiseconds shownAt = screen().blockCursor().lastTurn;
    EXPECT_EQ(shownAt, program().clock().now());

    advanceClock_cs(10);
    // If this call stored a new time, repeated calls would put the next blink off again and again.
    screen().drawCursor(CursorDraw::Show);  // already shown: nothing at all
    EXPECT_EQ(screen().blockCursor().lastTurn, shownAt);
    EXPECT_EQ(codeAt(3, 3), 32 + 128);

    screen().drawCursor(CursorDraw::Toggle);
    EXPECT_FALSE(screen().blockCursor().shown);
    EXPECT_EQ(codeAt(3, 3), 32);
    const Centiseconds hiddenAt = screen().blockCursor().lastTurn;
    // Turning the cursor off stores the time as well, so the dark half of a blink is timed like
    // the bright one.
    EXPECT_EQ(hiddenAt, program().clock().now());

    advanceClock_cs(10);
    screen().drawCursor(CursorDraw::Hide);  // already hidden
    EXPECT_EQ(screen().blockCursor().lastTurn, hiddenAt);
    EXPECT_EQ(codeAt(3, 3), 32);
}

TEST_F(ScreenTest, BlinkFallsDueAfterTheIntervalOrAtOnceWhenHurried) {
    moveTo(3, 3);
    screen().drawCursor(CursorDraw::Show);
    EXPECT_FALSE(screen().blinkDue());
    // Two steps of 20 on either side of the limit: 20 is short of 33 centiseconds and 40 is past
    // it.
    advanceClock_cs(20);
    EXPECT_FALSE(screen().blinkDue());
    advanceClock_cs(20);  // past the 33 centiseconds, whatever the clock's step
    EXPECT_TRUE(screen().blinkDue());

    // The toggle itself starts a new interval, so the blink is not due until blinkSoon cuts the
    // wait short.
    screen().drawCursor(CursorDraw::Toggle);
    EXPECT_FALSE(screen().blinkDue());
    screen().blinkSoon();
    EXPECT_TRUE(screen().blinkDue());
}

TEST_F(ScreenTest, ClearWindow) {
    typeAt(1, 1, "FULL");
    typeAt(25, 39, "X");
    // The arguments are top, left, bottom and right, then text colour and background. A right edge
    // of 80 lies beyond the 40 columns, and the call must still clear just the 25 rows of the
    // screen.
    screen().clearWindow(1, 1, 25, 80, 13, 0);
    EXPECT_EQ(screenText(memory(), 1), std::string(25, '\n'));
    EXPECT_TRUE(std::all_of(memory(), memory() + 2000, [i = 0](uint8_t b) mutable {
        return (i++ % 2 == 0) ? b == 32 : b == 0x0D;
    }));

    screen().clearWindow(11, 12, 13, 29, 7, 6);
    // Columns 12 to 29 are 18 cells with both edges included, leaving 11 on each side.
    const std::string boxRow = std::string(11, '0') + std::string(18, '6') + std::string(11, '0');
    EXPECT_EQ(backgroundText(memory(), 10, 14), std::string(40, '0') + "\n" + boxRow + "\n" +
                                                    boxRow + "\n" + boxRow + "\n" +
                                                    std::string(40, '0') + "\n");
    EXPECT_EQ(attrAt(12, 12), 0x67);
}

TEST_F(ScreenTest, SaveAndRestoreWithTheDisplayState) {
    typeAt(2, 2, "SAVED");
    moveTo(7, 9);
    screen().saveScreen(true);
    // A copy of its own to compare with, taken after the save, which must not have changed the
    // picture.
    const std::vector<uint8_t> image(memory(), memory() + 2000);

    typeAt(2, 2, "GONE!");
    moveTo(20, 20);
    // With the state saved, the restore has to undo the cursor, both colours and the border as
    // well as the picture, so each of them is changed here.
    setColours(1, 2);
    screen().setTerminalBorder(3);
    screen().restoreScreen(true);

    EXPECT_TRUE(std::equal(image.begin(), image.end(), memory()));
    EXPECT_EQ(cursor(), (Cursor{7, 9}));
    EXPECT_EQ(screen().cursor(), (ScreenPosition{7, 9}));
    EXPECT_EQ(pen().foreground, 13);
    EXPECT_EQ(pen().background, 0);
    EXPECT_EQ(screen().border(), 14);
    EXPECT_EQ(adapter().overscan, 14);  // the VGA takes the colour number itself
}

TEST_F(ScreenTest, APromptBorrowsTheHardwareCursorAndTheRestoreGivesItBack) {
    moveTo(3, 3);
    screen().saveScreen(true);
    // This moves the console's cursor without telling the screen services, whose own position
    // stays at row 3, column 3.
    platform().console.locate(12, 16);  // a prompt's field
    EXPECT_EQ(screen().cursor(), (ScreenPosition{3, 3}));
    screen().restoreScreen(true);
    EXPECT_EQ(cursor(), (Cursor{3, 3}));
    // Printing after the restore shows that the next character goes where output had stopped, not
    // into the prompt's field.
    show({65});
    EXPECT_EQ(codeAt(3, 3), 1);
    EXPECT_EQ(cursor(), (Cursor{3, 4}));
}

TEST_F(ScreenTest, RestoreWithoutStateBringsBackOnlyTheImage) {
    typeAt(2, 2, "SAVED");
    // Without the state only the character memory is saved, so the cursor and text colour set
    // afterwards outlive the restore.
    screen().saveScreen(false);
    typeAt(2, 2, "GONE!");
    moveTo(20, 20);
    setColours(1, 0);
    screen().restoreScreen(false);
    EXPECT_EQ(screenText(memory(), 1, 2, 2), " SAVED\n");
    EXPECT_EQ(cursor(), (Cursor{20, 20}));
    EXPECT_EQ(pen().foreground, 1);
}

TEST_F(ScreenTest, RestoreAfterASetSwitchReloadsTheSavedSet) {
    ASSERT_EQ(state().charset, Charset::Lower);
    screen().saveScreen(true);
    show({142});  // the upper-case/graphics set arrives while a box is up
    ASSERT_EQ(state().charset, Charset::Upper);
    ASSERT_TRUE(fontIs(0));
    screen().restoreScreen(true);
    EXPECT_EQ(state().charset, Charset::Lower);
    // Setting the state back is not enough: the adapter would still draw the restored codes with
    // the shapes of the other set.
    EXPECT_TRUE(fontIs(1));
}

TEST_F(ScreenTest, BorderTakesTheEgaPaletteValueOnAnEga) {
    struct Case {
        int adapterKind;
        int colour;
        int overscan;
    };
    // Kind 2 gets the low four bits of the colour, so 22 becomes 22 - 16 = 6. Kinds 1 and 0 get a
    // palette value instead, as with 6 becoming 1.
    const Case cases[] = {{2, 6, 6},   {2, 14, 14}, {2, 22, 6}, {1, 6, 1},
                          {1, 14, 11}, {1, 8, 38},  {0, 1, 63}};
    for (const Case& c : cases) {
        state().adapter = static_cast<int16_t>(c.adapterKind);
        screen().setBorder(c.colour);
        EXPECT_EQ(adapter().overscan, c.overscan) << c.adapterKind << " " << c.colour;
    }
}

TEST_F(ScreenTest, DisplayCaseMakesCapitalsInEitherSet) {
    state().charset = Charset::Lower;
    EXPECT_EQ(screen().displayCase("Half-Duplex mode 2"), "HALF-DUPLEX MODE 2");
    state().charset = Charset::Upper;
    // In the other set it is the small letters that show as capitals, so the conversion runs the
    // opposite way.
    EXPECT_EQ(screen().displayCase("Half-Duplex mode 2"), "half-duplex mode 2");
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once. @ and [ are the neighbours of A and Z and must not be converted along with the
    // letters.
    EXPECT_EQ(screen().displayCase(Text("\0@[z", 4)), Text("\0@[z", 4));
}

TEST(MessageBoxPlacement, HalvesGoToTheEvenNeighbour) {
    struct Case {
        int length;
        int left;
    };
    // The column is (40 - length) / 2, with an exact half going to the even side: 35 gives 2.5 and
    // so 2, while 5 gives 17.5 and so 18. Simple rounding up or down would fail one of the two.
    const Case cases[] = {{16, 12}, {35, 2}, {5, 18}, {7, 16}, {38, 1},
                          {1, 20},  {3, 18}, {0, 20}, {9, 16}, {37, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(Screen::messageLeft(c.length), c.left) << c.length;
    }
}

TEST_F(ScreenTest, MessageBoxInBothSets) {
    for (const int set : {1, 0}) {
        show({147});
        state().charset = set == 1 ? Charset::Lower : Charset::Upper;
        // With a duration of 0 the call returns at once and leaves the box up to be looked at. The
        // 16 characters get a blank on each side, which makes the box 18 columns wide, from 12 to
        // 29.
        screen().showMessage("Half-Duplex mode", {7, 6}, 0);
        EXPECT_EQ(screenText(memory(), set, 10, 14), block(R"(


            HALF-DUPLEX MODE


)")) << "set "
     << set;
        const std::string boxRow =
            std::string(11, '0') + std::string(18, '6') + std::string(11, '0') + "\n";
        EXPECT_EQ(backgroundText(memory(), 11, 13), boxRow + boxRow + boxRow);
        const std::string textRow =
            std::string(11, 'D') + std::string(18, '7') + std::string(11, 'D') + "\n";
        // On the text row the cells of the box, its blank margins included, have text colour 7;
        // the cells outside keep 13.
        EXPECT_EQ(foregroundText(memory(), 12, 12), textRow);
    }
}

TEST_F(ScreenTest, WidestMessageFillsTheRowsAndLongerOnesAreCut) {
    typeAt(10, 1, "ABOVE");
    typeAt(14, 1, "BELOW");
    const std::vector<uint8_t> before(memory(), memory() + VideoBios::kTextMemorySize);
    // 38 characters are the most that fit in 40 columns with a blank margin on each side. The
    // longer texts must give exactly the same box.
    const Text widest = "12345678901234567890123456789012345678";
    for (const Text& text : {widest, widest + "9", widest + "9 and a good deal more text"}) {
        screen().showMessage(text, {1, 2}, 0);
        EXPECT_EQ(screenText(memory(), 1, 12, 12), " " + widest + "\n") << text;
        const std::string boxRow = std::string(40, '2') + "\n";
        EXPECT_EQ(backgroundText(memory(), 11, 13), boxRow + boxRow + boxRow) << text;
        for (int offset = 0; offset < VideoBios::kTextMemorySize; ++offset) {
            // Rows 11 to 13 are the bytes from 10 * 80 = 800 up to, but not including, 13 * 80 =
            // 1040.
            const bool inBox = offset >= 800 && offset < 1040;
            if (!inBox) {
                ASSERT_EQ(memory()[offset], before[offset]) << text << " @" << offset;
            }
        }
        // The message box saved the screen itself, so this takes it down, and the next text starts
        // over the same rows.
        screen().restoreScreen(true);
    }
}

TEST_F(ScreenTest, TimedMessageGoesAfterItsDuration) {
    typeAt(12, 1, "UNDERNEATH");
    const std::vector<uint8_t> before(memory(), memory() + 2000);
    const Centiseconds start = program().clock().now();
    screen().showMessage("Half-Duplex mode", {7, 6}, 200);
    const Centiseconds waited = program().clock().now() - start;
    EXPECT_GT(waited, 200);
    // The wait may run over a little, because the clock moves in steps, but it must not end before
    // the 200 centiseconds are up.
    EXPECT_LT(waited, 210);
    // A timed message takes its box down itself; the test makes no restore call.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), memory()));
}

TEST_F(ScreenTest, KeyEndsATimedMessageAndIsUsedUp) {
    typeAt(12, 1, "UNDERNEATH");
    const std::vector<uint8_t> before(memory(), memory() + 2000);
    const Centiseconds start = program().clock().now();
    // The key is already waiting when the message opens, so the box should go almost at once
    // instead of after 200 centiseconds.
    pressKey("a");
    screen().showMessage("Full-Duplex mode", {7, 6}, 200);
    EXPECT_LT(program().clock().now() - start, 5);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), memory()));
    // The key that closes the box must not stay in the keyboard buffer, where it would be taken
    // for typed input.
    EXPECT_EQ(platform().keyboard.poll(), "");
}

}  // namespace
}  // namespace kestrel::test
