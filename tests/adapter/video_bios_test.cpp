// The video BIOS model against the adapter state it changes.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/pc/text_adapter.h"
#include "platform/pc/video_bios_model.h"

namespace kestrel {
namespace {

// Calls go in through `bios` and results are read straight from `adapter`, since the model changes
// that same object. The helpers work out cells from the current column count, so a test that
// counts on 40 columns sets mode 1 before using them.
class VideoBiosTest : public ::testing::Test {
  protected:
    explicit VideoBiosTest(AdapterKind kind = AdapterKind::Vga) : adapter(kind), bios(adapter) {}

    // Text memory holds two bytes a cell, character then attribute. In 40 columns, row 3, column 4
    // is cell 3 * 40 + 4 = 124, so its character is at byte 248 and its attribute at 249.
    uint8_t charAt(int row, int col) const {
        return adapter.text[static_cast<size_t>(row * adapter.columns() + col) * 2];
    }
    uint8_t attrAt(int row, int col) const {
        return adapter.text[static_cast<size_t>(row * adapter.columns() + col) * 2 + 1];
    }
    void put(int row, int col, uint8_t ch, uint8_t attr) {
        bios.setCursorPosition(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
        bios.writeCharAttr(ch, attr, 1);
    }
    // Every cell of a row gets a character telling its row, in `attr`.
    void fillRows(uint8_t attr) {
        for (int row = 0; row < TextAdapter::kRows; ++row) {
            for (int col = 0; col < adapter.columns(); ++col) {
                put(row, col, static_cast<uint8_t>('A' + row), attr);
            }
        }
    }

    // Declared before `bios`, whose constructor takes it: members are built in order of
    // declaration, whatever the initialiser list says.
    TextAdapter adapter;
    VideoBiosModel bios;
};

class EgaBiosTest : public VideoBiosTest {
  protected:
    EgaBiosTest() : VideoBiosTest(AdapterKind::Ega) {}
};

TEST_F(VideoBiosTest, ModeSetClearsScreenAndResetsFontAndCursor) {
    bios.setMode(1);
    put(3, 4, 'X', 0x1F);
    std::array<uint8_t, 8> glyph{1, 2, 3, 4, 5, 6, 7, 8};
    bios.loadFont(glyph.data(), 8, 0, 1, 'X');
    bios.setCursorShape(0x20 | 9, 9);
    bios.setCursorPosition(10, 10);

    // The mode number is the same as before, so this shows that a mode set does its reset even
    // when the mode does not change.
    bios.setMode(1);

    EXPECT_EQ(adapter.mode, 1);
    EXPECT_EQ(adapter.columns(), 40);
    EXPECT_EQ(charAt(3, 4), ' ');
    EXPECT_EQ(attrAt(3, 4), 0x07);
    EXPECT_EQ(adapter.font, romFont8x8());
    EXPECT_EQ(adapter.cursorRow, 0);
    EXPECT_EQ(adapter.cursorCol, 0);
    EXPECT_TRUE(adapter.cursorVisible);
    EXPECT_EQ(adapter.cursorStart, 6);
    EXPECT_EQ(adapter.cursorEnd, 7);
}

TEST_F(VideoBiosTest, ModeSetKeepsPaletteDacAndBorderWhenDefaultLoadingIsOff) {
    bios.setPaletteRegister(3, 42);
    // CH is green, CL blue and DH red: 0x0102 with 0x0300 gives red 3, green 1, blue 2, the order
    // in which Dac6 lists them.
    bios.writeDac(3, 0x0102, 0x0300);
    bios.setBorder(9);
    bios.alternateSelect(0x01, 0x31);

    bios.setMode(1);

    EXPECT_FALSE(adapter.defaultPaletteLoading);
    EXPECT_EQ(adapter.paletteRegs[3], 42);
    EXPECT_EQ(adapter.dac[3], (Dac6{3, 1, 2}));
    EXPECT_EQ(adapter.overscan, 9);
}

TEST_F(VideoBiosTest, ModeSetReloadsDefaultsWhileLoadingIsOn) {
    bios.setPaletteRegister(6, 6);
    bios.writeDac(20, 0x0000, 0x0000);
    bios.setBorder(9);

    bios.setMode(3);

    // Palette register 6 points at DAC 20, the brown, and registers 8 to 15 at DAC 56 to 63, so
    // the default colours need both tables back.
    const std::array<uint8_t, 16> expected{0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    EXPECT_EQ(adapter.paletteRegs, expected);
    EXPECT_EQ(adapter.dac[20], (Dac6{42, 21, 0}));  // brown
    EXPECT_EQ(adapter.overscan, 0);
}

TEST_F(VideoBiosTest, DefaultDacHasTheEgaColoursAndThe256ColourRamps) {
    struct Case {
        int reg;
        Dac6 colour;
    };
    // Registers below 64 read as six bits: bits 0 to 2 add 42 to blue, green and red, bits 3 to 5
    // add 21 in the same order. Register 20 is 010100b, so red gets 42 and green 21; in register
    // 57, 111001b, blue reaches 42 + 21 = 63. No mode set is needed first: a new adapter already
    // holds the table.
    const Case cases[] = {
        {0, {0, 0, 0}},      {1, {0, 0, 42}},    {7, {42, 42, 42}},  {20, {42, 21, 0}},
        {56, {21, 21, 21}},  {57, {21, 21, 63}}, {63, {63, 63, 63}}, {64, {63, 31, 31}},
        {80, {45, 45, 63}},  {104, {0, 0, 28}},  {116, {28, 28, 0}}, {176, {0, 0, 16}},
        {247, {11, 12, 16}}, {248, {0, 0, 0}},   {255, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(adapter.dac[static_cast<size_t>(c.reg)], c.colour) << "DAC register " << c.reg;
    }
}

TEST_F(VideoBiosTest, ScanLineSelectionTakesEffectAtTheNextModeSet) {
    bios.setMode(3);
    ASSERT_EQ(adapter.scanLines, 400);

    bios.alternateSelect(0x00, 0x30);
    EXPECT_EQ(adapter.pendingScanLines, 200);
    EXPECT_EQ(adapter.scanLines, 400);

    bios.setMode(1);
    EXPECT_EQ(adapter.scanLines, 200);
    bios.setMode(3);  // stays selected for later mode sets
    EXPECT_EQ(adapter.scanLines, 200);
}

TEST_F(VideoBiosTest, BlinkBitAndPaletteRegisters) {
    bios.setBlinkIntensity(0);
    EXPECT_FALSE(adapter.blinkEnabled);
    bios.setBlinkIntensity(1);
    EXPECT_TRUE(adapter.blinkEnabled);

    bios.setPaletteRegister(15, 0xFF);  // palette registers hold six bits
    EXPECT_EQ(adapter.paletteRegs[15], 0x3F);
    bios.setPaletteRegister(0x11, 5);  // register 11h is the overscan
    EXPECT_EQ(adapter.overscan, 5);
}

TEST_F(VideoBiosTest, DacWriteAndReadPassSixBitChannels) {
    bios.writeDac(255, 0x3D3E, 0x3F00);
    uint16_t cx = 0;
    // DL starts as 0x11 so that the check can tell a low byte left alone from one set to zero.
    uint16_t dx = 0x0011;
    bios.readDac(255, cx, dx);
    EXPECT_EQ(cx, 0x3D3E);
    EXPECT_EQ(dx, 0x3F11);  // DL is not part of the answer
    EXPECT_EQ(adapter.dac[255], (Dac6{0x3F, 0x3D, 0x3E}));
}

TEST_F(EgaBiosTest, EgaHasNoDacReadLeavesCxAndDx) {
    bios.writeDac(255, 0x3D3E, 0x3F00);
    uint16_t cx = 0x1234;
    uint16_t dx = 0x5678;
    bios.readDac(255, cx, dx);
    EXPECT_EQ(cx, 0x1234);
    EXPECT_EQ(dx, 0x5678);
}

// The adapter detection writes a probe colour into DAC 255, clears CX and DX
// and reads it back: a VGA answers, an EGA does not.
bool dacAnswers(VideoBios& bios) {
    bios.writeDac(255, 0x3D3E, 0x3F00);
    uint16_t cx = 0;
    uint16_t dx = 0;
    bios.readDac(255, cx, dx);
    // On an EGA, CX is still 0 here, so the probe fails on the first colour. DL is shifted out of
    // the comparison, as the read leaves it alone.
    if (cx != 0x3D3E || (dx >> 8) != 0x3F) return false;
    // The second colour differs in all three channels, so a fixed answer that happened to match
    // the first cannot pass for a DAC.
    bios.writeDac(255, 0x1F2A, 0x0D00);
    cx = dx = 0;
    bios.readDac(255, cx, dx);
    return cx == 0x1F2A && (dx >> 8) == 0x0D;
}

TEST_F(VideoBiosTest, DetectionProbePassesOnVga) {
    EXPECT_TRUE(dacAnswers(bios));
}
TEST_F(EgaBiosTest, DetectionProbeFailsOnEga) {
    EXPECT_FALSE(dacAnswers(bios));
}

TEST_F(VideoBiosTest, LoadFontFillsTheGivenCharactersOfBlockZero) {
    std::array<uint8_t, 16> glyphs{};
    for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = static_cast<uint8_t>(0xA0 + i);
    const auto before = adapter.font;

    // Two glyphs of 8 bytes from character 65 on fill font bytes 520 to 535; the bytes below 520
    // and from 536 on have to stay as they were.
    bios.loadFont(glyphs.data(), 8, 0, 2, 65);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(adapter.font[65 * 8 + i], 0xA0 + i);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 65 * 8, adapter.font.begin()));
    EXPECT_TRUE(std::equal(before.begin() + 67 * 8, before.end(), adapter.font.begin() + 67 * 8));

    const auto loaded = adapter.font;
    bios.loadFont(glyphs.data(), 8, 1, 2, 0);  // only block 0 exists
    EXPECT_EQ(adapter.font, loaded);
}

TEST_F(VideoBiosTest, WriteCellLeavesTheCursorAndCountsAlongRowsToThePageEnd) {
    bios.setMode(1);
    // 40 * 25 cells of two bytes end at byte 1999, so this marker is the first byte that a count
    // running too far would hit.
    adapter.text[2000] = 0x5A;  // just past the 40x25 page

    put(0, 39, 'Q', 0x12);
    bios.writeCharAttr('Q', 0x12, 2);
    EXPECT_EQ(charAt(1, 0), 'Q');
    EXPECT_EQ(attrAt(1, 0), 0x12);
    EXPECT_EQ(adapter.cursorRow, 0);
    EXPECT_EQ(adapter.cursorCol, 39);

    bios.setCursorPosition(24, 38);
    // Row 24, column 38 is cell 998 of 1000, so two of the ten characters fit and the other eight
    // must not be written past the page.
    bios.writeCharAttr('Z', 0x34, 10);
    EXPECT_EQ(charAt(24, 38), 'Z');
    EXPECT_EQ(charAt(24, 39), 'Z');
    EXPECT_EQ(adapter.text[2000], 0x5A);

    bios.writeChar('y', 1);  // keeps the attribute
    EXPECT_EQ(charAt(24, 38), 'y');
    EXPECT_EQ(attrAt(24, 38), 0x34);
}

TEST_F(VideoBiosTest, TeletypeLineFeedOnTheBottomRowScrollsInTheColourAtTheCursor) {
    bios.setMode(1);
    fillRows(0x07);
    put(24, 0, 'Y', 0x6E);  // the cell the carriage return lands on
    bios.setCursorPosition(24, 17);

    // The carriage return has to come first: it takes the cursor from column 17, coloured 0x07, to
    // column 0, coloured 0x6E, and the line feed picks the new row's colour from there.
    bios.teletype(0x0D);
    bios.teletype(0x0A);

    EXPECT_EQ(adapter.cursorRow, 24);
    EXPECT_EQ(adapter.cursorCol, 0);
    EXPECT_EQ(charAt(0, 0), 'B');   // old row 1 moved up
    EXPECT_EQ(charAt(23, 0), 'Y');  // old row 24
    EXPECT_EQ(attrAt(23, 0), 0x6E);
    for (int col = 0; col < 40; ++col) {
        EXPECT_EQ(charAt(24, col), ' ');
        EXPECT_EQ(attrAt(24, col), 0x6E) << col;
    }
}

TEST_F(VideoBiosTest, TeletypeCharactersKeepTheCellColourAndWrap) {
    bios.setMode(1);
    put(5, 38, ' ', 0x4C);
    put(5, 39, ' ', 0x4C);
    bios.setCursorPosition(5, 38);

    // Teletype gets no attribute here: it writes the character and leaves the cell's colour. 'h'
    // goes to column 38, 'i' to 39, and the step past 39 takes the cursor to row 6, column 0.
    bios.teletype('h');
    bios.teletype('i');
    EXPECT_EQ(charAt(5, 38), 'h');
    EXPECT_EQ(attrAt(5, 38), 0x4C);
    EXPECT_EQ(adapter.cursorRow, 6);
    EXPECT_EQ(adapter.cursorCol, 0);

    bios.teletype(0x07);  // bell: nothing on screen
    bios.teletype(0x08);  // backspace at column 0 stays
    EXPECT_EQ(adapter.cursorCol, 0);
    bios.teletype(0x0A);  // line feed above the bottom row only moves down
    EXPECT_EQ(adapter.cursorRow, 7);
    EXPECT_EQ(charAt(0, 0), ' ');
}

TEST_F(VideoBiosTest, ClearWindowClipsARightEdgeBeyondTheScreen) {
    bios.setMode(1);
    fillRows(0x07);
    adapter.text[2000] = 0x5A;

    // Zero lines means clear the window. The right edge 79 is cut to 39; uncut, column 40 of row 4
    // would be cell 200, which is row 5, column 0.
    bios.scrollUp(0, 0x0D, 2, 3, 4, 79);
    for (int row = 2; row <= 4; ++row) {
        EXPECT_EQ(charAt(row, 2), 'A' + row);
        for (int col = 3; col < 40; ++col) {
            EXPECT_EQ(charAt(row, col), ' ');
            EXPECT_EQ(attrAt(row, col), 0x0D);
        }
    }
    EXPECT_EQ(charAt(5, 0), 'F');  // the next row is not touched
    EXPECT_EQ(charAt(1, 39), 'B');

    // Uncut, row 24 would reach from cell 960 to 1039 and overwrite the marker, which is the first
    // byte of cell 1000.
    bios.scrollUp(0, 0x0D, 0, 0, 24, 79);  // the whole screen
    EXPECT_EQ(charAt(24, 39), ' ');
    EXPECT_EQ(attrAt(24, 39), 0x0D);
    EXPECT_EQ(adapter.text[2000], 0x5A);
}

TEST_F(VideoBiosTest, ScrollWindowUpAndDown) {
    bios.setMode(1);
    fillRows(0x07);

    bios.scrollDown(1, 0x21, 1, 0, 3, 39);
    EXPECT_EQ(charAt(0, 0), 'A');
    EXPECT_EQ(charAt(1, 0), ' ');
    EXPECT_EQ(attrAt(1, 0), 0x21);
    EXPECT_EQ(charAt(2, 0), 'B');
    EXPECT_EQ(charAt(3, 0), 'C');  // old row 3 left the window
    EXPECT_EQ(charAt(4, 0), 'E');

    // Rows 10 to 14 hold K to O; moved up by two they become M, N, O and two blank rows in
    // attribute 0x43, within columns 5 to 9.
    bios.scrollUp(2, 0x43, 10, 5, 14, 9);
    EXPECT_EQ(charAt(10, 5), 'M');
    EXPECT_EQ(charAt(12, 9), 'O');
    EXPECT_EQ(charAt(13, 5), ' ');
    EXPECT_EQ(attrAt(14, 9), 0x43);
    EXPECT_EQ(charAt(10, 4), 'K');  // outside the window's columns
    EXPECT_EQ(charAt(10, 10), 'K');

    bios.scrollUp(30, 0x55, 20, 0, 22, 39);  // more lines than the window: cleared
    EXPECT_EQ(charAt(20, 0), ' ');
    EXPECT_EQ(charAt(22, 39), ' ');
    EXPECT_EQ(charAt(23, 0), 'X');
}

TEST_F(VideoBiosTest, CursorShapeBitFiveHidesTheCursor) {
    bios.setCursorShape(9, 9);
    EXPECT_TRUE(adapter.cursorVisible);
    EXPECT_EQ(adapter.cursorStart, 9);
    EXPECT_EQ(adapter.cursorEnd, 9);

    // Bit 5 is split off from the start line: 0x29 hides the cursor and stores 9, not 41.
    bios.setCursorShape(0x20 | 9, 9);
    EXPECT_FALSE(adapter.cursorVisible);
    EXPECT_EQ(adapter.cursorStart, 9);

    uint8_t row = 0;
    uint8_t col = 0;
    bios.setCursorPosition(12, 34);
    bios.getCursorPosition(row, col);
    EXPECT_EQ(row, 12);
    EXPECT_EQ(col, 34);
}

TEST_F(VideoBiosTest, EveryChangeMovesTheGeneration) {
    const uint64_t start = adapter.generation;
    bios.setBorder(3);
    EXPECT_GT(adapter.generation, start);
    const uint64_t afterBorder = adapter.generation;
    bios.setCursorPosition(1, 1);
    EXPECT_GT(adapter.generation, afterBorder);
    EXPECT_EQ(bios.textMemory(), adapter.text.data());
}

}  // namespace
}  // namespace kestrel
