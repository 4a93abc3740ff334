// Direct video on the emulated adapter's text memory: printing with colour
// escapes, the ASCII translation, rectangle copies and the background repaint,
// and that nothing at or beyond the screen size is ever touched.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "support/display_fixture.h"
#include "support/screen_text.h"

namespace kestrel::test {
namespace {

class DirectVideoTest : public DisplayFixture {
  protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        // A known pattern everywhere, the memory past the 40x25 screen too.
        for (int i = 0; i < VideoBios::kTextMemorySize; ++i) {
            memory()[i] = static_cast<uint8_t>(i < 2000 ? (i % 2 == 0 ? 32 : 0x0D) : 0xA5);
        }
    }
    bool beyondScreenUntouched() const {
        return std::all_of(memory() + 2000, memory() + VideoBios::kTextMemorySize,
                           [](uint8_t b) { return b == 0xA5; });
    }
    uint8_t codeAt(int row, int col) const { return memory()[((row - 1) * 40 + col - 1) * 2]; }
    uint8_t attrAt(int row, int col) const { return memory()[((row - 1) * 40 + col - 1) * 2 + 1]; }
};

TEST_F(DirectVideoTest, AsciiTranslationForTheLowerUpperCaseSet) {
    struct Case {
        int byte;
        int code;
    };
    const Case cases[] = {{0, 0},    {31, 31},  {32, 32},   {'0', '0'}, {'?', 63},
                          {'@', 0},  {'A', 65}, {'Z', 90},  {'[', 27},  {'\\', 47},
                          {']', 29}, {'^', 30}, {'_', 100}, {'`', 64},  {'a', 1},
                          {'m', 13}, {'z', 26}, {'{', 27},  {'|', 93},  {'}', 29},
                          {'~', 94}, {127, 31}, {128, 128}, {200, 200}, {255, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(directVideo().asciiToScreen(static_cast<uint8_t>(c.byte)), c.code)
            << "byte " << c.byte;
    }
}

TEST_F(DirectVideoTest, ColourEscapesAreTheBracePairs) {
    directVideo().buildColourEscapes();
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(directVideo().fgEscape(n), (Text{'{', static_cast<char>(n)}));
        EXPECT_EQ(directVideo().bgEscape(n), (Text{'}', static_cast<char>(n)}));
    }
    EXPECT_EQ(directVideo().fgEscape(17), directVideo().fgEscape(1));
}

TEST_F(DirectVideoTest, PrintsInTheAttributeLeftByEarlierCalls) {
    EXPECT_EQ(directVideo().printAttribute(), 0x01);  // white on black before any call
    directVideo().printAt(3, 5, "Hello, World");
    directVideo().printAt(4, 1, "{A}Bon red");
    directVideo().printAt(5, 1, "still");
    directVideo().printAt(6, 1, "}0black bg");
    EXPECT_EQ(screenText(memory(), 1, 3, 6), block(R"(
    Hello, World
on red
still
black bg
)"));
    EXPECT_EQ(attrAt(3, 5), 0x01);
    EXPECT_EQ(attrAt(3, 16), 0x01);
    EXPECT_EQ(attrAt(3, 17), 0x0D);  // the cell after the text is left alone
    EXPECT_EQ(attrAt(4, 1), 0x21);
    EXPECT_EQ(attrAt(5, 5), 0x21);
    EXPECT_EQ(attrAt(6, 1), 0x01);
    EXPECT_EQ(directVideo().printAttribute(), 0x01);
}

TEST_F(DirectVideoTest, EscapeBytes) {
    struct Case {
        Text text;
        const char* shown;  // row 1
        uint8_t attribute;  // printAttribute afterwards
    };
    const Case cases[] = {
        {"ab{", "ab", 0x01},                  // an escape as the last byte is dropped
        {"}", "", 0x01},                      //
        {Text("{\x0E}\x06x", 5), "x", 0x6E},  // raw colour bytes
        {"{O}Ox", "x", 0xFF},                 // letters: only the low four bits count
        {"{1}2{", "", 0x21},                  // digits; the trailing escape is dropped
        {Text("}\x1Fy", 3), "y", 0xF1},       // 31 AND 15 is 15
        {Text("{\0z", 3), "z", 0x00},         // a zero byte is a colour like any other
    };
    for (const Case& c : cases) {
        DirectVideo video(platform().video);  // a fresh printAttribute of 1
        video.printAt(1, 1, c.text);
        EXPECT_EQ(screenText(memory(), 1, 1, 1), std::string(c.shown) + "\n") << c.shown;
        EXPECT_EQ(video.printAttribute(), c.attribute) << c.shown;
        directVideo().printAt(1, 1, "          ");
    }
}

TEST_F(DirectVideoTest, LongTextContinuesOnTheNextRow) {
    directVideo().printAt(1, 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmn");  // 50
    directVideo().printAt(3, 45, "X");  // a column past the row continues below
    EXPECT_EQ(screenText(memory(), 1, 1, 4), block(R"(
ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd
efghijklmn

    X
)"));
}

TEST_F(DirectVideoTest, TextIsCutAtTheLastCellOfTheScreen) {
    directVideo().printAt(25, 35, "{\x03overflowing text");
    EXPECT_EQ(screenText(memory(), 1, 24, 25), block(R"(

                                  overfl
)"));
    EXPECT_EQ(screenText(memory(), 1, 1, 1), "\n");  // nothing wrapped to row 1
    EXPECT_TRUE(beyondScreenUntouched());
    // Escapes that follow the end of the screen are not read either.
    directVideo().printAt(25, 40, "z{\x05");
    EXPECT_EQ(directVideo().printAttribute(), 0x03);
}

TEST_F(DirectVideoTest, PositionsBeforeTheScreenTouchNothing) {
    std::vector<uint8_t> before(memory(), memory() + VideoBios::kTextMemorySize);
    directVideo().printAt(0, 1, "above the screen");  // (0-1)*40 wraps to 65496
    directVideo().printAt(1, 0, "X");                 // one cell before the screen
    directVideo().printAt(-5, 3, "Y");
    const std::array<uint8_t, 8> cells{1, 2, 3, 4, 5, 6, 7, 8};
    directVideo().restoreRect(cells.data(), 0, 1, 2, 2);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), memory()));
}

TEST_F(DirectVideoTest, SaveRectPacksTheBlockRowAfterRow) {
    for (int i = 0; i < 2000; ++i) memory()[i] = static_cast<uint8_t>(i * 7);
    std::array<uint8_t, 16> buffer{};
    directVideo().saveRect(buffer.data(), 2, 3, 2, 4);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 4; ++c) {
            const int offset = ((1 + r) * 40 + 2 + c) * 2;
            EXPECT_EQ(buffer[(r * 4 + c) * 2], memory()[offset]);
            EXPECT_EQ(buffer[(r * 4 + c) * 2 + 1], memory()[offset + 1]);
        }
    }
    // Moved elsewhere, the same block lands there cell for cell.
    directVideo().restoreRect(buffer.data(), 20, 30, 2, 4);
    std::array<uint8_t, 16> moved{};
    directVideo().saveRect(moved.data(), 20, 30, 2, 4);
    EXPECT_EQ(moved, buffer);
}

TEST_F(DirectVideoTest, EmptyAndWholeScreenRectangles) {
    std::vector<uint8_t> buffer(2002, 0x77);
    directVideo().saveRect(buffer.data(), 1, 1, 1, 0);
    directVideo().saveRect(buffer.data(), 1, 1, 0, 40);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0x77; }));

    directVideo().saveRect(buffer.data(), 1, 1, 25, 40);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 2000, memory()));
    EXPECT_EQ(buffer[2000], 0x77);  // exactly 2000 bytes
}

TEST_F(DirectVideoTest, CopiesStopAtTheEndOfTheScreen) {
    std::vector<uint8_t> buffer(3 * 80, 0x77);
    directVideo().saveRect(buffer.data(), 24, 1, 3, 40);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 160, memory() + 1840));
    EXPECT_TRUE(
        std::all_of(buffer.begin() + 160, buffer.end(), [](uint8_t b) { return b == 0x77; }));

    // 20 cells from row 25, column 30: 11 fit, the copy stops there.
    const std::vector<uint8_t> cells(40, 0x41);
    directVideo().restoreRect(cells.data(), 25, 30, 1, 20);
    directVideo().restoreRect(cells.data(), 26, 1, 1, 20);
    EXPECT_EQ(screenText(memory(), 1, 25, 25), std::string(29, ' ') + std::string(11, 'A') + "\n");
    EXPECT_TRUE(beyondScreenUntouched());
}

TEST_F(DirectVideoTest, FillBackgroundKeepsCharactersAndTextColours) {
    for (int i = 0; i < 2000; i += 2) {
        memory()[i] = static_cast<uint8_t>(i / 2);
        memory()[i + 1] = static_cast<uint8_t>((i / 2) * 37);
    }
    std::vector<uint8_t> before(memory(), memory() + 2000);
    directVideo().fillBackground(6 + 32);  // only the low four bits count
    for (int i = 0; i < 2000; i += 2) {
        ASSERT_EQ(memory()[i], before[i]) << i;
        ASSERT_EQ(memory()[i + 1], (before[i + 1] & 0x0F) | 0x60) << i;
    }
    EXPECT_TRUE(beyondScreenUntouched());
}

TEST_F(DirectVideoTest, FillBackgroundCoversTheGeometrysRows) {
    directVideo().setGeometry(40, 25, 2, 24);
    directVideo().fillBackground(9);
    EXPECT_EQ(backgroundText(memory(), 1, 1), std::string(40, '0') + "\n");
    EXPECT_EQ(backgroundText(memory(), 2, 2), std::string(40, '9') + "\n");
    EXPECT_EQ(backgroundText(memory(), 24, 25),
              std::string(40, '9') + "\n" + std::string(40, '0') + "\n");
}

TEST_F(DirectVideoTest, Geometry) {
    struct Case {
        int cols, rows, first, last;
        uint16_t width, height, size, fillStart, fillEnd;
    };
    const Case cases[] = {
        {40, 25, 1, 25, 40, 25, 2000, 0, 2000},
        {80, 25, 3, 30, 80, 25, 4000, 320, 4000},  // fill end capped at the screen size
        {296, 25, 1, 25, 40, 25, 2000, 0, 2000},   // low 8 bits of the columns
        {40, 30, 30, 30, 40, 30, 2400, 2320, 2400},
        {80, 60, 1, 60, 80, 60, 4000, 0, 4000},  // no bigger than the text memory
    };
    for (const Case& c : cases) {
        directVideo().setGeometry(c.cols, c.rows, c.first, c.last);
        EXPECT_EQ(directVideo().width(), c.width) << c.cols;
        EXPECT_EQ(directVideo().height(), c.height) << c.cols;
        EXPECT_EQ(directVideo().screenSize(), c.size) << c.cols;
        EXPECT_EQ(directVideo().fillStart(), c.fillStart) << c.cols;
        EXPECT_EQ(directVideo().fillEnd(), c.fillEnd) << c.cols;
    }
}

TEST_F(DirectVideoTest, OversizedGeometryStaysInsideTheTextMemory) {
    const auto fontBefore = adapter().font;
    directVideo().setGeometry(80, 60, 1, 60);
    directVideo().fillBackground(15);
    std::vector<uint8_t> buffer(80 * 60 * 2, 0x41);
    directVideo().restoreRect(buffer.data(), 1, 1, 60, 80);
    directVideo().printAt(51, 1, "past the memory");
    EXPECT_TRUE(std::all_of(memory(), memory() + VideoBios::kTextMemorySize,
                            [](uint8_t b) { return b == 0x41; }));
    EXPECT_EQ(adapter().font, fontBefore);
}

}  // namespace
}  // namespace kestrel::test
