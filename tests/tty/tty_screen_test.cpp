// The terminal picture: layout, cells and colours from the adapter, and the
// bytes that bring a terminal from one frame to the next, checked by
// replaying them on a model terminal.

#include "platform/tty/tty_screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/pc/video_bios_model.h"
#include "platform/tty/colour256.h"
#include "platform/unicode/screen_unicode.h"
#include "screen_replay.h"

namespace kestrel {
namespace {

using test::ScreenReplay;

// The 40-column screen as the program sets it up: palette register n shows
// DAC register n, DAC 6 a blue, DAC 14 a light blue, border 14.
class TtyScreenTest : public ::testing::Test {
  protected:
    TtyScreenTest() : bios(adapter) {
        bios.alternateSelect(0x01, 0x31);  // default palette loading off
        bios.setMode(1);
        // With the palette one to one, an attribute's nibbles name DAC registers directly: 0x6E is
        // foreground 14 on background 6.
        for (uint8_t i = 0; i < 16; ++i) bios.setPaletteRegister(i, i);
        // The first word carries green in its high byte and blue in its low byte, the second
        // carries red in its high byte: 0x0A2A is green 10, blue 42.
        bios.writeDac(6, 0x0A2A, 0x0A00);   // red 10, green 10, blue 42
        bios.writeDac(14, 0x2A3F, 0x1500);  // red 21, green 42, blue 63
        bios.setBorder(14);
        // With blinking off, attribute bit 7 belongs to the background colour, so backgrounds 8-15
        // can be shown.
        bios.setBlinkIntensity(0);
    }
    // Each cell is a character byte followed by its attribute byte, so row 3, column 5 is bytes
    // 250 and 251. The row length is fixed at 40 and nothing is range-checked: keep row in 0-24
    // and col in 0-39.
    void put(int row, int col, uint8_t code, uint8_t attr) {
        const size_t at = static_cast<size_t>(row * 40 + col) * 2;
        adapter.text[at] = code;
        adapter.text[at + 1] = attr;
        adapter.touch();
    }
    // DAC 14 scaled from 6 to 8 bits: 21, 42 and 63 times 255/63 give 85, 170 and 255.
    static constexpr Rgb kLightBlue{85, 170, 255};

    // Must stay declared before bios, which is constructed from it; members are initialised in
    // declaration order.
    TextAdapter adapter;
    VideoBiosModel bios;
};

TEST(TtyLayoutTest, PictureIsCentredWithTheBorderItHasRoomFor) {
    struct Case {
        int cols, rows, screenCols;
        bool fits;
        int left, top, borderCols, borderRows;
    };
    // Half the spare room goes on each side, the border takes up to 4 columns and 2 rows of it,
    // and left and top are what remains outside the border. For 101x40, 61 spare columns give 30
    // on the left, less 4 is 26; 15 spare rows give 7 above, less 2 is 5.
    const Case cases[] = {
        {40, 25, 40, true, 0, 0, 0, 0},    // exactly the screen: no border
        {42, 27, 40, true, 0, 0, 1, 1},    // one cell of border each side
        {48, 29, 40, true, 0, 0, 4, 2},    // the full border
        {80, 24, 40, false, 0, 0, 0, 0},   // the common 80x24 is one row short
        {80, 25, 40, true, 16, 0, 4, 0},   // sides only, centred
        {101, 40, 40, true, 26, 5, 4, 2},  // odd room: the extra column right
        {39, 50, 40, false, 0, 0, 0, 0},  {80, 25, 80, true, 0, 0, 0, 0},  // the DOS screen
    };
    for (const Case& c : cases) {
        const PictureLayout layout = layoutPicture(c.cols, c.rows, c.screenCols);
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        EXPECT_EQ(layout.fits, c.fits);
        // Only the verdict counts for a terminal that is too small; the other numbers in those
        // cases are not compared.
        if (!c.fits) continue;
        EXPECT_EQ(layout.left, c.left);
        EXPECT_EQ(layout.top, c.top);
        EXPECT_EQ(layout.borderCols, c.borderCols);
        EXPECT_EQ(layout.borderRows, c.borderRows);
    }
}

TEST_F(TtyScreenTest, CellsShowTheLoadedSetInTheProgrammedColours) {
    put(0, 0, 0x01, 0x6E);  // "A"/"a", light blue on blue
    // Bit 7 of the code keeps the glyph of 0x01 and swaps foreground and background.
    put(0, 1, 0x81, 0x6E);  // its reversed twin
    put(24, 39, 0x41, 0x6E);
    const TtyFrame set0 = composeFrame(adapter, 0, 48, 29);
    const TtyFrame set1 = composeFrame(adapter, 1, 48, 29);
    const Rgb blue = adapter.attributeColour(6);
    ASSERT_EQ(set0.width, 48);
    ASSERT_EQ(set0.height, 29);

    // The screen starts inside a border of 4 columns and 2 rows.
    const TtyCell& first = set0.at(4, 2);
    EXPECT_EQ(first.ch, U'A');
    EXPECT_EQ(first.fg, kLightBlue);
    EXPECT_EQ(first.bg, blue);
    EXPECT_EQ(set1.at(4, 2).ch, U'a');
    const TtyCell& twin = set0.at(5, 2);
    EXPECT_EQ(twin.ch, U'A');
    EXPECT_EQ(twin.fg, blue);
    EXPECT_EQ(twin.bg, kLightBlue);
    // The last cell, column 39 and row 24, lands at 43,26 once the border of 4 and 2 is added.
    EXPECT_EQ(set0.at(43, 26).ch, screenCodeToUnicode(0, 0x41));
    EXPECT_EQ(set1.at(43, 26).ch, U'A');

    // The picture covers columns 4-43 and rows 2-26. These points are two opposite corners of the
    // frame and the cells that touch the picture on its left, right, top and bottom, where an
    // off-by-one would show.
    for (const auto& [col, row] :
         {std::pair{0, 0}, {47, 28}, {3, 10}, {44, 10}, {20, 1}, {20, 27}}) {
        const TtyCell& border = set0.at(col, row);
        EXPECT_FALSE(border.plain) << col << "," << row;
        EXPECT_EQ(border.bg, kLightBlue) << col << "," << row;
    }
}

TEST_F(TtyScreenTest, AttributeBitSevenBlinksOrBrightensTheBackground) {
    // The high nibble 0xE is background 14 while bit 7 counts as brightness. With blinking on, bit
    // 7 becomes the blink flag and the remaining 6 is the background.
    put(0, 0, 0x20, 0xE1);
    EXPECT_FALSE(composeFrame(adapter, 0, 40, 25).at(0, 0).blink);
    EXPECT_EQ(composeFrame(adapter, 0, 40, 25).at(0, 0).bg, kLightBlue);

    adapter.blinkEnabled = true;
    const TtyCell cell = composeFrame(adapter, 0, 40, 25).at(0, 0);
    EXPECT_TRUE(cell.blink);
    EXPECT_EQ(cell.bg, adapter.attributeColour(6));
}

TEST_F(TtyScreenTest, EightyColumnScreenShowsCodePage437Unreversed) {
    // In this mode 0x81 is a character of its own, not the reversed twin of 0x01 as on the
    // 40-column screen.
    bios.setMode(3);
    adapter.text[0] = 0xC9;
    adapter.text[2] = 0x81;
    const TtyFrame frame = composeFrame(adapter, 0, 80, 25);
    EXPECT_EQ(frame.at(0, 0).ch, U'\u2554');
    EXPECT_EQ(frame.at(1, 0).ch, U'\u00FC');
    // No attribute is written here, so the expected 7 is what the mode set left in the cell.
    EXPECT_EQ(frame.at(1, 0).fg, adapter.attributeColour(7));
}

TEST_F(TtyScreenTest, TooSmallTerminalGetsOneLineNoticeThenThePictureBack) {
    const TtyFrame small = composeFrame(adapter, 0, 30, 20);
    std::string firstLine;
    for (int col = 0; col < 30; ++col) appendUtf8(firstLine, small.at(col, 0).ch);
    const std::string notice = tooSmallNotice(40);
    // Has to stop the test: with a longer notice the unsigned subtraction below would wrap round
    // to a huge padding length.
    ASSERT_LE(notice.size(), 30u);
    EXPECT_EQ(firstLine, notice + std::string(30 - notice.size(), ' '));
    for (const TtyCell& cell : small.cells) EXPECT_TRUE(cell.plain);

    ScreenReplay terminal(30, 20);
    // An empty frame as the starting point stands for a terminal whose contents are unknown, so
    // the update has to draw everything.
    ASSERT_TRUE(terminal.apply(frameUpdate(TtyFrame{}, small, ColourDepth::TrueColour)));
    std::string where;
    EXPECT_TRUE(terminal.shows(small, where)) << where;

    // Grown again: a full redraw of the picture.
    const TtyFrame grown = composeFrame(adapter, 0, 42, 27);
    const std::string bytes = frameUpdate(small, grown, ColourDepth::TrueColour);
    // rfind from position 0 matches only at the start. The colours are reset before the erase
    // because many terminals fill erased cells with the current background.
    EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[2J", 0), 0u);
    ScreenReplay bigger(42, 27);
    ASSERT_TRUE(bigger.apply(bytes)) << bigger.error();
    EXPECT_TRUE(bigger.shows(grown, where)) << where;
}

TEST_F(TtyScreenTest, OneChangedCellIsOneMoveOneColourAndItsCharacter) {
    const TtyFrame before = composeFrame(adapter, 0, 48, 29);
    put(3, 5, 0x13, 0x6E);  // "S" at row 4, column 6 of the screen
    const TtyFrame after = composeFrame(adapter, 0, 48, 29);
    // The cursor address counts from 1 and includes the border: row 3 + 2 + 1 = 6, column 5 + 4 +
    // 1 = 10. The colour sequence starts with 0, so it does not depend on attributes set earlier.
    EXPECT_EQ(frameUpdate(before, after, ColourDepth::TrueColour),
              "\x1b[6;10H\x1b[0;38;2;85;170;255;48;2;" +
                  std::to_string(adapter.attributeColour(6).r) + ";" +
                  std::to_string(adapter.attributeColour(6).g) + ";" +
                  std::to_string(adapter.attributeColour(6).b) + "mS");
    EXPECT_EQ(frameUpdate(after, after, ColourDepth::TrueColour), "");
}

TEST_F(TtyScreenTest, TwoHundredFiftySixColourTerminalGetsTheNearestEntries) {
    put(0, 0, 0x01, 0x6E);
    const TtyFrame frame = composeFrame(adapter, 0, 40, 25);
    ScreenReplay terminal(40, 25);
    ASSERT_TRUE(terminal.apply(frameUpdate(TtyFrame{}, frame, ColourDepth::Palette256)))
        << terminal.error();
    EXPECT_EQ(terminal.at(0, 0).fg256, nearestXterm256(kLightBlue));
    EXPECT_EQ(terminal.at(0, 0).bg256, nearestXterm256(adapter.attributeColour(6)));
    // The cube levels are 0, 95, 135, 175, 215 and 255, so this is 16 + 36*1 + 6*3 + 5 = 75.
    EXPECT_EQ(terminal.at(0, 0).fg256, 75);  // (95,175,255)
}

// Whatever changes between frames, the terminal ends up showing the last.
TEST_F(TtyScreenTest, ReplayedUpdatesAlwaysShowTheLatestFrame) {
    // The fixed seed makes a failing frame number repeatable.
    std::mt19937 random(7);
    // One terminal lives through all frames, so a cell left wrong by one update is still there to
    // be caught after later ones.
    ScreenReplay terminal(48, 29);
    TtyFrame shown;
    std::string where;
    for (int frameNo = 0; frameNo < 60; ++frameNo) {
        // Every seventh frame changes up to 300 of the 1000 cells; the others change one to five,
        // so both heavy and sparse updates are covered.
        const int changes = frameNo % 7 == 0 ? 300 : 1 + frameNo % 5;
        for (int i = 0; i < changes; ++i) {
            put(static_cast<int>(random() % 25), static_cast<int>(random() % 40),
                static_cast<uint8_t>(random()), static_cast<uint8_t>(random()));
        }
        // The scroll comes on top of the cell changes above, so the update has to combine moved
        // rows with edited ones.
        if (frameNo % 3 == 1)
            bios.scrollUp(static_cast<uint8_t>(1 + frameNo % 4), 0x6E, 0, 0, 24, 39);
        if (frameNo == 30) bios.setBorder(3);
        // Switching this changes the meaning of bit 7 in the whole picture, even where no cell was
        // written. The character set below switches every ten frames to the same effect.
        adapter.blinkEnabled = frameNo % 11 < 5;
        const TtyFrame next = composeFrame(adapter, frameNo / 10 % 2, 48, 29);
        ASSERT_TRUE(terminal.apply(frameUpdate(shown, next, ColourDepth::TrueColour)))
            << terminal.error();
        ASSERT_TRUE(terminal.shows(next, where)) << "frame " << frameNo << ": " << where;
        shown = next;
    }
}

TEST_F(TtyScreenTest, ScrolledScreenMovesInTheTerminalAndWritesOnlyTheNewRows) {
    for (int row = 0; row < 25; ++row) {
        // Each row starts with a different code, 1 to 25, so no two rows are alike and the shift
        // by two rows can be recognised unambiguously.
        for (int col = 0; col < 40; ++col)
            put(row, col, static_cast<uint8_t>(1 + (row + col) % 26), 0x6E);
    }
    const TtyFrame before = composeFrame(adapter, 0, 48, 29);
    const std::string rewrite = frameUpdate(TtyFrame{}, before, ColourDepth::TrueColour);
    bios.scrollUp(2, 0x6E, 0, 0, 24, 39);
    put(24, 0, 0x01, 0x6E);
    const TtyFrame after = composeFrame(adapter, 0, 48, 29);

    const std::string bytes = frameUpdate(before, after, ColourDepth::TrueColour);
    // The text rows are terminal rows 3-27: two index steps in that region.
    EXPECT_NE(bytes.find("\x1b[3;27r\x1b[27;1H\x1b"
                         "D\x1b"
                         "D\x1b[r"),
              std::string::npos);
    EXPECT_LT(bytes.size(), rewrite.size() / 5);
    ScreenReplay terminal(48, 29);
    // The terminal must first hold the earlier frame, since the scroll update relies on the rows
    // already there.
    ASSERT_TRUE(terminal.apply(rewrite));
    ASSERT_TRUE(terminal.apply(bytes)) << terminal.error();
    std::string where;
    EXPECT_TRUE(terminal.shows(after, where)) << where;

    // A change of a few rows in place is no scroll.
    put(5, 5, 0x20, 0x6E);
    // An "r" directly followed by another sequence is how a region setting would appear in the
    // bytes.
    EXPECT_EQ(frameUpdate(after, composeFrame(adapter, 0, 48, 29), ColourDepth::TrueColour)
                  .find("r\x1b["),
              std::string::npos);
}

TEST(Colour256Test, NearestEntryOfTheCubeOrTheGreyRamp) {
    struct Case {
        Rgb colour;
        int index;
    };
    // Black and white map to 16 and 231, not to entries 0 and 15, whose colours users can
    // redefine. Greys come from the ramp 8, 18, ... 238: 128 is 232 + 120/10 = 244, and
    // 100,100,110 is nearer to grey 108 than to any cube entry.
    const Case cases[] = {
        {{0, 0, 0}, 16},        {{255, 255, 255}, 231}, {{255, 0, 0}, 196},
        {{95, 135, 175}, 67},   {{128, 128, 128}, 244}, {{8, 8, 8}, 232},
        {{238, 238, 238}, 255}, {{100, 100, 110}, 242}, {{40, 40, 40}, 235},
        {{255, 170, 85}, 215},  // the light orange between cube levels
    };
    for (const Case& c : cases) {
        // The casts make the components print as numbers rather than characters.
        EXPECT_EQ(nearestXterm256(c.colour), c.index)
            << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b);
    }
    EXPECT_EQ(xterm256Colour(67), (Rgb{95, 135, 175}));
    EXPECT_EQ(xterm256Colour(244), (Rgb{128, 128, 128}));
}

}  // namespace
}  // namespace kestrel
