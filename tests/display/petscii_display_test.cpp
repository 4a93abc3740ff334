// The PETSCII display interpreter on the emulated adapter: the display table
// for all 256 codes, and every control class of displayCode seen as text
// screenshots of the 40x25 screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/display_fixture.h"
#include "support/screen_text.h"

namespace kestrel::test {
namespace {

using PetsciiDisplayTest = DisplayFixture;

// The PETSCII colour codes by Commodore 64 colour number.
constexpr std::array<int, 16> kColourCode = {144, 5,   28,  159, 156, 30,  31,  158,
                                             129, 149, 150, 151, 152, 153, 154, 155};

// Puts a newline after each line, the last one too, so rows({"aa", ""}) gives "aa\n\n". That is
// the shape the screen text helpers return for two rows, with an empty string for a blank row.
std::string rows(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// n must not be negative: the cast would turn it into a huge length, which std::string refuses
// with an exception.
std::string repeat(char c, int n) {
    return std::string(static_cast<std::size_t>(n), c);
}

// The display table as the interpreter must hold it, written out from the
// code chart: printable ranges, then the control codes.
std::array<int, 256> expectedTable() {
    std::array<int, 256> table{};
    // 512 is the entry of a code without effect. It goes in first, so a code that none of the
    // later steps names, such as 1 or 3, keeps it.
    table.fill(512);
    struct Range {
        int first, last, screenCode;
    };
    // Entries below 256 are screen codes, counted up from the start of the range: 65 gives 0 + 65
    // - 64 = 1, and both 97 and 193 give 65. The last range stops at 254, because counting on
    // would give 255 the value 127 instead of 94.
    for (const Range& r : {Range{32, 63, 32}, Range{64, 95, 0}, Range{96, 127, 64},
                           Range{160, 191, 96}, Range{192, 223, 64}, Range{224, 254, 96}}) {
        for (int code = r.first; code <= r.last; ++code)
            table[code] = r.screenCode + code - r.first;
    }
    table[255] = 94;  // pi, as 126 and 222
    // Entries 256 to 259 stand for classes of control codes, so several codes share one: both
    // returns and delete have 256, the four cursor motions 257. None of these codes lies in a
    // printable range, so nothing set above is overwritten.
    const std::map<int, int> controls = {
        {2, 259},   {7, 259},   {13, 256},  {14, 259},  {17, 257},  {18, 258},
        {19, 258},  {20, 256},  {22, 259},  {29, 257},  {141, 256}, {142, 259},
        {145, 257}, {146, 258}, {147, 258}, {148, 258}, {157, 257},
    };
    for (const auto& [code, entry] : controls) table[code] = entry;
    // The colour number travels inside the entry: code 144 gets 260 for black, and code 30, at
    // index 5, gets 265.
    for (int colour = 0; colour < 16; ++colour) table[kColourCode[colour]] = 260 + colour;
    return table;
}

// Control and colour codes are compared with the table but not played here, so the pen stays light
// green on black through the whole loop and the attribute 0x0D holds for each printed character.
TEST_F(PetsciiDisplayTest, EveryCodeHasItsTableEntryAndActsOnIt) {
    const std::array<int, 256> expected = expectedTable();
    typeAt(12, 20, "Q");
    // 40 x 25 cells of two bytes, character and attribute. The Q is already in place when the copy
    // is made; the loop writes to that one cell, so typing the Q again brings the memory back to
    // this state.
    const std::vector<uint8_t> before(memory(), memory() + 2000);
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(display().tableEntry(code), expected[code]) << "code " << code;
        if (expected[code] < 256) {
            // A printable code writes its screen code in the current colours
            // and advances.
            moveTo(12, 20);
            show({code});
            EXPECT_EQ(codeAt(12, 20), expected[code]) << "code " << code;
            // The background is in the high four bits and the text colour in the low four: 0 and
            // 13 make 0x0D.
            EXPECT_EQ(attrAt(12, 20), 0x0D) << "code " << code;
            EXPECT_EQ(cursor(), (Cursor{12, 21})) << "code " << code;
        } else if (expected[code] == 512 && code != 0) {
            // No effect: the drawn cursor is hidden, nothing else changes.
            typeAt(12, 20, "Q");
            moveTo(12, 20);
            // Drawing the cursor reverses the Q in memory. The comparison after the code therefore
            // succeeds only if the plain Q has been put back with its old colour.
            screen().drawCursor(CursorDraw::Show);
            show({code});
            EXPECT_TRUE(std::equal(before.begin(), before.end(), memory())) << "code " << code;
            EXPECT_EQ(cursor(), (Cursor{12, 20})) << "code " << code;
            EXPECT_FALSE(screen().blockCursor().shown) << "code " << code;
            // A turn of the cursor stores the clock's time here, so 0 tells a cursor hidden by a
            // code from one that blinked off.
            EXPECT_EQ(screen().blockCursor().lastTurn, 0) << "code " << code;
            EXPECT_EQ(pen().foreground, 13) << "code " << code;
            EXPECT_FALSE(pen().reverse) << "code " << code;
        }
    }
}

// Code 0 has the same table entry, 512, as the codes without effect, but it must leave even the
// drawn cursor and a waiting background prefix alone. That is why the loop over all codes leaves
// it out and it has its own test.
TEST_F(PetsciiDisplayTest, CodeZeroChangesNothingAtAll) {
    typeAt(4, 4, "Z");
    moveTo(4, 4);
    screen().drawCursor(CursorDraw::Show);
    show({2});  // background prefix armed
    // Drawn again after code 2, so that a visible cursor with a running blink time is there when
    // code 0 arrives, whatever the prefix did to the first one.
    screen().drawCursor(CursorDraw::Show);
    const Centiseconds turned = screen().blockCursor().lastTurn;
    // Hiding by a control code leaves 0, so with a start value of 0 the later comparison could not
    // notice a reset.
    ASSERT_NE(turned, 0);
    const std::vector<uint8_t> before(memory(), memory() + 2000);
    show({0});
    EXPECT_TRUE(std::equal(before.begin(), before.end(), memory()));
    EXPECT_TRUE(display().backgroundNext());
    EXPECT_EQ(screen().blockCursor().lastTurn, turned);
    EXPECT_TRUE(screen().blockCursor().shown);
    // The prefix is still whole: the next code after 0 sees it.
    show({30});
    // Code 30 is colour 5. Had code 0 used up the prefix, 30 would have changed the text colour
    // and the background would still be 0.
    EXPECT_EQ(pen().background, 5);
}

TEST_F(PetsciiDisplayTest, ColourCodesSetTheTextColour) {
    Text petscii;
    // Each colour code is followed by one X, so the cell in column n + 1 carries colour n. The
    // codes from 129 up may be negative as a char, but the byte stays the same.
    for (const int code : kColourCode) petscii += {static_cast<char>(code), 'X'};
    show(petscii);
    // PETSCII 88 becomes screen code 24, which reads as a small x in the lower-case set.
    EXPECT_EQ(shown(1, 1), "xxxxxxxxxxxxxxxx\n");
    // The sixteen written cells count through the colours as hexadecimal digits; the other 24
    // cells of the row still have the starting colour 13.
    EXPECT_EQ(foregroundText(memory(), 1, 1), "0123456789ABCDEF" + repeat('D', 24) + "\n");
    EXPECT_EQ(backgroundText(memory(), 1, 1), repeat('0', 40) + "\n");
    EXPECT_EQ(pen().foreground, 15);
    EXPECT_EQ(pen().background, 0);
}

TEST_F(PetsciiDisplayTest, BackgroundPrefixTakesOnlyTheNextCode) {
    struct Case {
        const char* name;
        std::vector<int> codes;
        int foreground;
        int background;
    };
    // Each case starts from text colour 13 on background 0. In {2, 65, 30} the letter takes the
    // prefix, so 30 sets the text colour to 5; in {2, 31, 30} the background takes 31 as 6 and 30
    // is again a text colour.
    const Case cases[] = {
        {"prefix then colour", {2, 30}, 13, 5},
        {"a letter uses up the prefix", {2, 65, 30}, 5, 0},
        {"cursor motion uses it up too", {2, 17, 30}, 5, 0},
        {"code 0 does not count", {2, 0, 30}, 13, 5},
        {"a second prefix arms it again", {2, 2, 30}, 13, 5},
        {"the colour after the background is a text colour", {2, 31, 30}, 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The colours are set before the clear, which fills the screen with them. The case before
        // has left other colours in the pen, and the colour strings below count on 13 in the
        // untouched cells.
        setColours(13, 0);
        show({147});
        typeAt(9, 1, "KEEP");  // text colour 13
        // Three cells with a colour of their own: a repaint that wrote the whole attribute from
        // the pen, instead of its background half, would lose the 2s.
        typeAt(10, 1, "RED", Pen{c64::kRed, c64::kBlack});
        moveTo(1, 1);
        for (const int code : c.codes) show({code});
        EXPECT_EQ(pen().foreground, c.foreground);
        EXPECT_EQ(pen().background, c.background);
        // A background change repaints every cell at once and keeps the
        // text colours and characters.
        const char bg = "0123456789ABCDEF"[c.background];
        // Row 8 is blank and rows 9 and 10 hold text, so the repaint is seen on empty cells as
        // well as on written ones.
        EXPECT_EQ(backgroundText(memory(), 8, 10),
                  rows({repeat(bg, 40), repeat(bg, 40), repeat(bg, 40)}));
        EXPECT_EQ(foregroundText(memory(), 9, 10),
                  rows({repeat('D', 40), "222" + repeat('D', 37)}));
        EXPECT_EQ(shown(9, 10), rows({"KEEP", "RED"}));
        // Whatever it was, the prefix is used up now.
        show({28});
        // Code 28 is red, colour 2. With a prefix still armed it would change the background and
        // leave the text colour as it was.
        EXPECT_EQ(pen().foreground, 2);
        EXPECT_EQ(pen().background, c.background);
    }
}

TEST_F(PetsciiDisplayTest, CursorMotion) {
    struct Case {
        const char* name;
        Cursor from;
        int code;
        Cursor to;
        bool scrolls;
    };
    // The edges are not symmetrical: going down or right past the end scrolls the screen up, while
    // up from row 1 and left from the top left corner stay where they are. Left from column 1 does
    // go back to column 40 of the row above.
    const Case cases[] = {
        {"down", {10, 7}, 17, {11, 7}, false},
        {"down on the bottom row scrolls", {25, 7}, 17, {25, 7}, true},
        {"right", {5, 39}, 29, {5, 40}, false},
        {"right from column 40 wraps", {5, 40}, 29, {6, 1}, false},
        {"right from the last cell scrolls", {25, 40}, 29, {25, 1}, true},
        {"up", {5, 7}, 145, {4, 7}, false},
        {"up on the top row", {1, 7}, 145, {1, 7}, false},
        {"left", {5, 7}, 157, {5, 6}, false},
        {"left from column 1", {5, 1}, 157, {4, 40}, false},
        {"left at the top left corner", {1, 1}, 157, {1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show({147});
        typeAt(1, 1, "FIRST");
        typeAt(2, 1, "SECOND");
        // Emptied after the typing, so that next() below counts only lines added by the motion
        // code.
        program().backscroll().erase();
        moveTo(c.from.row, c.from.col);
        show({c.code});
        EXPECT_EQ(cursor(), c.to);
        EXPECT_EQ(screen().cursor(), (ScreenPosition{c.to.row, c.to.col}));
        // Row 1 tells whether the screen scrolled: SECOND can get there only by moving up from row
        // 2.
        EXPECT_EQ(shown(1, 1), c.scrolls ? "SECOND\n" : "FIRST\n");
        EXPECT_EQ(program().backscroll().next(), 0);  // motion never copies a line
    }
}

TEST_F(PetsciiDisplayTest, ReverseVideoAndTheTwoReturns) {
    struct Case {
        const char* name;
        int between;
        std::string reversed;
    };
    const std::string reversedFirst = "R" + repeat('.', 39);
    const std::string plain = repeat('.', 40);
    const Case cases[] = {
        {"return ends reverse", 13, rows({reversedFirst, plain})},
        {"shifted return keeps it", 141, rows({reversedFirst, reversedFirst})},
        {"reverse off", 146, rows({reversedFirst, plain})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing does not end reverse, and the case with the shifted return leaves it on.
        // Without 146 the next case could start reversed.
        show({146, 147});
        show({18, 65, c.between, 65});
        EXPECT_EQ(reverseText(memory(), 1, 2), c.reversed);
        // Code 146 does not move the cursor, so both letters land on row 1; the two returns put
        // the second letter on row 2.
        EXPECT_EQ(shown(1, 2), c.between == 146 ? rows({"aa", ""}) : rows({"a", "a"}));
        // The letter A is screen code 1, and its reversed twin is 1 + 128 = 129.
        EXPECT_EQ(codeAt(1, 1), 129);
    }
}

// BBS art uses 255 for pi: it is drawn as 126 and 222 are, reversed too.
TEST_F(PetsciiDisplayTest, CodeTwoFiftyFiveIsPiLikeItsTwins) {
    moveTo(7, 10);
    // Codes 18 and 146 take no cell, so the six pi characters fill columns 10 to 15: three plain,
    // two reversed, and a plain one after reverse off.
    show({126, 222, 255, 18, 126, 255, 146, 255});
    EXPECT_EQ(codeAt(7, 10), 94);
    EXPECT_EQ(codeAt(7, 11), 94);
    EXPECT_EQ(codeAt(7, 12), 94);
    // Here 222 is a screen code, 94 + 128, the reversed pi; it is not the PETSCII code 222 sent
    // above.
    EXPECT_EQ(codeAt(7, 13), 222);
    EXPECT_EQ(codeAt(7, 14), 222);
    EXPECT_EQ(codeAt(7, 15), 94);
}

TEST_F(PetsciiDisplayTest, ReturnCopiesTheRowAndScrollsOnlyAtTheBottom) {
    typeAt(1, 1, "FIRST");
    typeAt(5, 1, "FIFTH");
    // The cursor stands inside the word, yet the backscroll must get the whole row and not just
    // the part before the cursor.
    moveTo(5, 3);
    show({13});
    EXPECT_EQ(cursor(), (Cursor{6, 1}));
    ASSERT_EQ(program().backscroll().next(), 1);
    EXPECT_EQ(screenText(program().backscroll().slot(0), 1, 1, 1), "FIFTH\n");
    EXPECT_EQ(shown(1, 1), "FIRST\n");

    // Only the first cell has the red background. The new bottom row can be red throughout only if
    // its colour comes from this cell, not from the rest of the row or from the pen.
    typeAt(25, 1, "L", Pen{c64::kLightGreen, c64::kRed});
    typeAt(25, 2, "AST");
    moveTo(25, 4);
    // The shifted return copies and scrolls just as code 13 does; they differ in what they do to
    // reverse.
    show({141});
    EXPECT_EQ(cursor(), (Cursor{25, 1}));
    ASSERT_EQ(program().backscroll().next(), 2);
    EXPECT_EQ(screenText(program().backscroll().slot(1), 1, 1, 1), "LAST\n");
    EXPECT_EQ(shown(1, 1), "\n");  // FIRST went off the top
    EXPECT_EQ(shown(24, 25), rows({"LAST", ""}));
    // The new bottom row is blank in the colour of the old row 25's first cell.
    EXPECT_EQ(backgroundText(memory(), 25, 25), repeat('2', 40) + "\n");
}

TEST_F(PetsciiDisplayTest, DeleteBlanksTheCellBeforeTheCursor) {
    const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD";
    struct Case {
        const char* name;
        Cursor from;
        Cursor to;
        std::string screen;  // rows 1-3
    };
    // The text helper drops blanks at the end of a row, so a delete in column 40 leaves 39
    // characters. At the top left corner there is no cell before the cursor, and all three rows
    // stay full.
    const Case cases[] = {
        {"inside a row",
         {3, 10},
         {3, 9},
         rows({full, full, "ABCDEFGH JKLMNOPQRSTUVWXYZ0123456789ABCD"})},
        {"from column 1 to the row above", {3, 1}, {2, 40}, rows({full, full.substr(0, 39), full})},
        {"at the top left corner", {1, 1}, {1, 1}, rows({full, full, full})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int row = 1; row <= 3; ++row) typeAt(row, 1, full);
        program().backscroll().erase();
        // A colour unlike the default one, so the 0x07 below proves that the blank is written in
        // the colour current at the delete.
        setColours(c64::kYellow, c64::kBlack);
        moveTo(c.from.row, c.from.col);
        show({20});
        setColours(c64::kLightGreen, c64::kBlack);
        EXPECT_EQ(cursor(), c.to);
        EXPECT_EQ(shown(1, 3), c.screen);
        // In the corner the cursor does not move and no cell is blanked, so there is no new colour
        // to look for.
        if (!(c.to == c.from)) {
            EXPECT_EQ(attrAt(c.to.row, c.to.col), 0x07);
        }
        EXPECT_EQ(program().backscroll().next(), 0);
    }
}

TEST_F(PetsciiDisplayTest, InsertShiftsTheRestOfTheRowWhenColumn40IsBlank) {
    // 26 letters, 10 digits and 3 letters make 39 characters, which leaves column 40 blank and the
    // row with room for one insert.
    const std::string line39 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABC";
    struct Case {
        const char* name;
        std::string row;
        int col;
        std::string after;
    };
    // With column 40 taken, an insert would push a character off the row, so the code does
    // nothing. At column 40 itself there is nothing to shift, and the blank cell just takes the
    // current colour.
    const Case cases[] = {
        {"at column 10", line39, 10, "ABCDEFGHI JKLMNOPQRSTUVWXYZ0123456789ABC"},
        {"at column 1", line39, 1, " " + line39},
        {"at column 40", line39, 40, line39},
        {"column 40 taken", line39 + "D", 10, line39 + "D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show({147});
        const Pen red{c64::kRed, c64::kBlack};
        typeAt(6, 1, c.row, red);
        // Neighbours above and below, to show that the shift stays inside row 6.
        typeAt(5, 1, "ABOVE", red);
        typeAt(7, 1, "BELOW", red);
        setColours(c64::kYellow, c64::kBlack);
        moveTo(6, c.col);
        show({148});
        EXPECT_EQ(cursor(), (Cursor{6, c.col}));
        EXPECT_EQ(shown(5, 7), rows({"ABOVE", c.after, "BELOW"}));
        // The full row of 40 characters is left out, since no blank goes into it. In the others
        // the last red cell moves into column 40, so the row is red apart from the inserted blank;
        // for column 10 the 7 is at index 9.
        if (c.row.size() == 39) {
            // The shifted cells keep their colour; the blank gets the current one.
            std::string colours = repeat('2', 40);
            colours[c.col - 1] = '7';
            EXPECT_EQ(foregroundText(memory(), 6, 6), colours + "\n");
        }
    }
}

TEST_F(PetsciiDisplayTest, HomeAndClear) {
    struct Case {
        const char* name;
        int code;
        Cursor from;
        bool copied;
        bool cleared;
    };
    const Case cases[] = {
        {"home from the corner", 19, {1, 1}, false, false},
        {"home from elsewhere", 19, {7, 5}, true, false},
        {"clear from the corner", 147, {1, 1}, false, true},
        {"clear from elsewhere", 147, {7, 5}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setColours(13, 0);
        // Each case ends with reverse on, so 146 has to switch it off before the screen is cleared
        // and typed on again.
        show({146, 147});
        typeAt(1, 1, "ONE");
        typeAt(7, 1, "SEVEN");
        program().backscroll().erase();
        // White on blue differs from the colours the text was typed in, so a cleared cell can be
        // told from an old blank one by its attribute.
        setColours(1, 6);
        show({18});
        moveTo(c.from.row, c.from.col);
        show({c.code});
        EXPECT_EQ(cursor(), (Cursor{1, 1}));
        EXPECT_TRUE(pen().reverse);  // neither code touches reverse
        // Leaving a row copies it to the backscroll, for home as well as for clear; from the
        // corner there is no copy. Clear must take the copy before it wipes the screen, or SEVEN
        // would be lost.
        EXPECT_EQ(program().backscroll().next(), c.copied ? 1 : 0);
        if (c.copied) {
            EXPECT_EQ(screenText(program().backscroll().slot(0), 1, 1, 1), "SEVEN\n");
        }
        if (c.cleared) {
            EXPECT_EQ(shown(), repeat('\n', 25));
            // Even offsets hold characters, odd ones attributes: a space is 32 and white on blue
            // is 6 * 16 + 1 = 0x61. The space is the plain one although reverse is on, not 160.
            EXPECT_TRUE(std::all_of(memory(), memory() + 2000, [i = 0](uint8_t b) mutable {
                return (i++ % 2 == 0) ? b == 32 : b == 0x61;
            }));
        } else {
            EXPECT_EQ(shown(1, 7), rows({"ONE", "", "", "", "", "", "SEVEN"}));
        }
    }
}

TEST_F(PetsciiDisplayTest, CharacterSetSwitchLoadsTheFontOnlyOnAChange) {
    typeAt(3, 3, "Ab");
    const std::vector<uint8_t> before(memory(), memory() + 2000);
    ASSERT_EQ(state().charset, Charset::Lower);
    show({142});
    EXPECT_EQ(state().charset, Charset::Upper);
    EXPECT_TRUE(fontIs(0));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), memory()));  // only the font changes

    // While the set is already active the code reloads nothing: a font
    // the adapter holds stays as it is.
    adapter().font[8] ^= 0xFF;
    show({142});
    EXPECT_EQ(state().charset, Charset::Upper);
    // The flipped byte acts as a marker. A reload would have overwritten it and made the font
    // equal to set 0 again.
    EXPECT_FALSE(fontIs(0));

    show({14});
    EXPECT_EQ(state().charset, Charset::Lower);
    // A real change does load the font, which also removes the marker left in the one before.
    EXPECT_TRUE(fontIs(1));
    adapter().font[8] ^= 0xFF;
    show({14});
    EXPECT_FALSE(fontIs(1));
}

TEST_F(PetsciiDisplayTest, TonesQueueOnlyWhileFewerThanTenNotesWait) {
    Text burst(20, static_cast<char>(7));
    show(burst);
    // The first ten of the twenty bells are queued and the rest are dropped, not kept for later.
    ASSERT_EQ(speaker().queuedNotes(), 10);
    for (const QueuedNote& note : speaker().notes()) EXPECT_EQ(note.freq_hz, 880);

    // Each note lasts 1/6 s: after one has played, one more fits.
    advanceClock_cs(17);
    ASSERT_EQ(speaker().queuedNotes(), 9);
    // Nine notes wait, so the first of these two fits as the tenth and the second is dropped.
    show({22, 22});
    EXPECT_EQ(speaker().queuedNotes(), 10);
    EXPECT_EQ(speaker().notes().back().freq_hz, 147);

    // Ten notes of 1/6 s take about 1.7 s, so three seconds empty the queue.
    advanceClock_cs(300);
    EXPECT_EQ(speaker().queuedNotes(), 0);
    show({22});
    ASSERT_EQ(speaker().queuedNotes(), 1);
    const QueuedNote& low = speaker().notes().front();
    EXPECT_EQ(low.freq_hz, 147);
    EXPECT_NEAR(static_cast<double>(low.length_us), 1e6 / 6, 1000);
}

TEST_F(PetsciiDisplayTest, ControlCodeHidesTheBlockCursorForTheNextQuietPass) {
    typeAt(5, 5, "Q", Pen{c64::kRed, c64::kBlack});
    moveTo(5, 5);
    screen().drawCursor(CursorDraw::Show);
    ASSERT_EQ(codeAt(5, 5), 'Q' + 128);
    show({17});
    // The cell must be put back before the cursor moves down; otherwise a reversed Q would stay
    // behind on row 5.
    EXPECT_EQ(codeAt(5, 5), 'Q');
    EXPECT_EQ(attrAt(5, 5), 0x02);
    EXPECT_FALSE(screen().blockCursor().shown);
    EXPECT_EQ(screen().blockCursor().lastTurn, 0);
    EXPECT_EQ(cursor(), (Cursor{6, 5}));
}

TEST_F(PetsciiDisplayTest, PrintingWrapsAtColumn40AndScrollsAtRow25) {
    typeAt(1, 1, "GONE");
    moveTo(24, 1);
    // From row 24, column 1: 40 As fill row 24, 5 As and 35 Bs fill row 25 and scroll it up, and
    // the last 5 Bs go on the new bottom row, leaving the cursor in column 6. Both full rows are
    // copied to the backscroll, but only the second wrap scrolls.
    show(Text(45, 'A') + Text(40, 'B'));
    EXPECT_EQ(cursor(), (Cursor{25, 6}));
    EXPECT_EQ(shown(1, 1), "\n");  // one scroll: row 1 went off the top
    EXPECT_EQ(shown(22, 25), rows({"", repeat('a', 40), "aaaaa" + repeat('b', 35), "bbbbb"}));
    EXPECT_EQ(program().backscroll().next(), 2);
}

// A real BBS menu screen, played byte by byte as it comes off the line.
TEST_F(PetsciiDisplayTest, PlaysARealBbsScreen) {
    std::ifstream in(KESTREL_TEST_SOURCE_DIR "/tests/data/petscii/sample-07.seq", std::ios::binary);
    ASSERT_TRUE(in) << "sample missing";
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    show(bytes);

    EXPECT_EQ(state().charset, Charset::Upper);  // the stream selects the upper-case/graphics set
    EXPECT_TRUE(fontIs(0));
    // The last cell must still be free: a character printed there would scroll the picture up by
    // one row.
    EXPECT_EQ(cursor(), (Cursor{25, 40}));
    EXPECT_EQ(
        unicodeText(memory(), 0, 1, 5),
        rows({"", "", "", "",
              "   "
              "┌──╱EWS───┐┌──╱EWS───┐┌🭱AMES┐┌🭺ILES"
              "┐"}));
    EXPECT_EQ(foregroundText(memory(), 5, 5), repeat('F', 39) + "D\n");
    EXPECT_EQ(unicodeText(memory(), 0, 25, 25),
              "    -=🭷IAL ╭P +390522750051=-   ▌.▌🭶XIT\n");
    EXPECT_EQ(foregroundText(memory(), 25, 25),
              "666666EEEEEEE33333333333333" + repeat('6', 2) + repeat('F', 10) + "D\n");
    // Reverse is kept in the character codes, so it is checked apart from the colours: just
    // columns 33 and 34 are reversed in this row.
    EXPECT_EQ(reverseText(memory(), 25, 25), repeat('.', 32) + "RR" + repeat('.', 6) + "\n");
}

}  // namespace
}  // namespace kestrel::test
