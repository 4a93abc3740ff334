// Pixels of the adapter: cells through font, palette and DAC, the border,
// the blink bit, the hardware cursor, and the EGA's direct colours.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/pc/text_adapter.h"
#include "platform/pc/video_bios_model.h"

namespace kestrel {
namespace {

// Writes characters, palette and DAC values through the BIOS model, renders the adapter and
// compares single pixels as 0xRRGGBB. The fixture's font and colours are chosen so that one pixel
// tells foreground from background. Since `pixels` is refilled only by render(), a test has to
// render again after each change before it looks. The EGA and VGA tests at the end need no pixels
// and ask the adapter for its colours directly. The DAC's 6-bit levels widen to 8 bits, so 21, 42
// and 63 become 0x55, 0xAA and 0xFF.
constexpr uint32_t kRed = 0xFF0055;    // DAC 63, 0, 21
constexpr uint32_t kBlue = 0x0000AA;   // DAC 0, 0, 42
constexpr uint32_t kGreen = 0x00FF00;  // DAC 0, 63, 0
constexpr uint32_t kGrey = 0x555555;   // DAC 21, 21, 21
constexpr uint8_t kLeftPixelChar = 1;  // glyph: only the top-left pixel lit

// A 40-column screen with a known font and DAC: attribute colour n shows DAC
// register n, set to a few distinct colours.
class RenderTest : public ::testing::Test {
  protected:
    RenderTest() : bios(adapter) {
        bios.alternateSelect(0x01, 0x31);
        bios.setMode(1);
        // With register i pointing at DAC register i, an attribute nibble names its DAC register
        // directly, and the setDac calls below decide what it looks like.
        for (uint8_t i = 0; i < 16; ++i) bios.setPaletteRegister(i, i);
        setDac(1, 63, 0, 21);
        setDac(2, 0, 0, 42);
        setDac(3, 0, 63, 0);
        setDac(12, 21, 21, 21);
        // Bit 7 is the leftmost pixel of a glyph line, so 0x80 in the first byte lights only the
        // top-left one.
        std::array<uint8_t, 8> glyph{0x80, 0, 0, 0, 0, 0, 0, 0};
        bios.loadFont(glyph.data(), 8, 0, 1, kLeftPixelChar);
        bios.setCursorShape(0x20 | 6, 7);  // only the cursor test shows it
    }
    // Packs the levels (0 to 63) as the BIOS call takes them: green in the high and blue in the
    // low byte of one word, red in the high byte of the other.
    void setDac(uint16_t reg, int r, int g, int b) {
        bios.writeDac(reg, static_cast<uint16_t>(g << 8 | b), static_cast<uint16_t>(r << 8));
    }
    // Row and column count from 0. The cursor is moved to the cell on the way, so a test that
    // shows the cursor sets its position afterwards.
    void put(int row, int col, uint8_t ch, uint8_t attr) {
        bios.setCursorPosition(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
        bios.writeCharAttr(ch, attr, 1);
    }
    // Valid only after render(); pixels lie row by row, renderWidth() to a row.
    uint32_t pixel(int x, int y) const {
        return pixels[static_cast<size_t>(y * adapter.renderWidth() + x)];
    }
    // Pixel (x, y) of the cell at row, col.
    uint32_t cellPixel(int row, int col, int x, int y) const {
        // Taking the left border from the real width, not from kBorderX, keeps this right at 80
        // columns, where the border is twice as wide.
        const int left = (adapter.renderWidth() - adapter.columns() * 8) / 2;
        return pixel(left + col * 8 + x, TextAdapter::kBorderY + row * 8 + y);
    }
    void render(bool blinkPhaseOn = true) { adapter.render(pixels, blinkPhaseOn); }

    TextAdapter adapter;
    VideoBiosModel bios;
    std::vector<uint32_t> pixels;
};

TEST_F(RenderTest, SizeIsTheTextAreaAndTheBorder) {
    render();
    EXPECT_EQ(adapter.renderWidth(), 320 + 2 * TextAdapter::kBorderX);
    EXPECT_EQ(adapter.renderHeight(), 200 + 2 * TextAdapter::kBorderY);
    EXPECT_EQ(pixels.size(), static_cast<size_t>(adapter.renderWidth() * adapter.renderHeight()));

    bios.setMode(3);  // 80 columns: twice as wide, border doubled horizontally
    render();
    EXPECT_EQ(adapter.renderWidth(), 640 + 4 * TextAdapter::kBorderX);
    EXPECT_EQ(adapter.renderHeight(), 200 + 2 * TextAdapter::kBorderY);
    EXPECT_EQ(pixels.size(), static_cast<size_t>(adapter.renderWidth() * adapter.renderHeight()));
}

TEST_F(RenderTest, CellsShowFontBitsInForegroundAndBackground) {
    put(0, 0, kLeftPixelChar, 0x21);  // red on blue
    // The last cell of the 40 x 25 screen would expose a wrong row or column step. 0x13 is colour
    // 3, green, on colour 1, red.
    put(24, 39, kLeftPixelChar, 0x13);
    render();

    EXPECT_EQ(cellPixel(0, 0, 0, 0), kRed);
    EXPECT_EQ(cellPixel(0, 0, 1, 0), kBlue);
    EXPECT_EQ(cellPixel(0, 0, 0, 1), kBlue);
    EXPECT_EQ(cellPixel(0, 0, 7, 7), kBlue);
    EXPECT_EQ(cellPixel(24, 39, 0, 0), kGreen);
    EXPECT_EQ(cellPixel(24, 39, 7, 7), kRed);
}

TEST_F(RenderTest, BorderShowsTheOverscanColour) {
    bios.setBorder(12);
    render();
    const int w = adapter.renderWidth();
    const int h = adapter.renderHeight();
    EXPECT_EQ(pixel(0, 0), kGrey);
    EXPECT_EQ(pixel(w - 1, h - 1), kGrey);
    // The next four points touch the text area from the left, right, top and bottom; the last
    // check is the first pixel inside it, so the edge is exact.
    EXPECT_EQ(pixel(TextAdapter::kBorderX - 1, TextAdapter::kBorderY), kGrey);
    EXPECT_EQ(pixel(TextAdapter::kBorderX + 320, TextAdapter::kBorderY), kGrey);
    EXPECT_EQ(pixel(TextAdapter::kBorderX, TextAdapter::kBorderY - 1), kGrey);
    EXPECT_EQ(pixel(TextAdapter::kBorderX, TextAdapter::kBorderY + 200), kGrey);
    EXPECT_NE(pixel(TextAdapter::kBorderX, TextAdapter::kBorderY), kGrey);
}

TEST_F(RenderTest, AttributeBitSevenIsBrightBackgroundWithBlinkingOff) {
    bios.setBlinkIntensity(0);
    put(1, 1, kLeftPixelChar, 0xC1);  // red on colour 12
    // Rendering in the off phase is the point: if bit 7 still meant blinking, the lit pixel would
    // vanish here. Instead the whole high nibble, 12, picks the grey background.
    render(false);
    EXPECT_EQ(cellPixel(1, 1, 0, 0), kRed);
    EXPECT_EQ(cellPixel(1, 1, 1, 0), kGrey);
}

TEST_F(RenderTest, AttributeBitSevenBlinksTheForegroundWithBlinkingOn) {
    bios.setBlinkIntensity(1);
    put(1, 1, kLeftPixelChar, 0xA1);  // blinking red on colour 2 (bit 3 of 10 is ignored)
    render(true);
    EXPECT_EQ(cellPixel(1, 1, 0, 0), kRed);
    EXPECT_EQ(cellPixel(1, 1, 1, 0), kBlue);
    render(false);
    // In the off phase the lit pixel takes the background colour.
    EXPECT_EQ(cellPixel(1, 1, 0, 0), kBlue);
}

TEST_F(RenderTest, HardwareCursorDrawsItsScanLinesInTheForeground) {
    put(2, 3, ' ', 0x21);
    bios.setCursorPosition(2, 3);
    bios.setCursorShape(6, 7);
    render();
    EXPECT_EQ(cellPixel(2, 3, 0, 5), kBlue);
    EXPECT_EQ(cellPixel(2, 3, 0, 6), kRed);
    EXPECT_EQ(cellPixel(2, 3, 7, 7), kRed);

    bios.setCursorShape(0x20 | 6, 7);  // hidden
    render();
    EXPECT_EQ(cellPixel(2, 3, 0, 6), kBlue);

    bios.setCursorShape(8, 9);  // below the 8-line cell
    render();
    for (int y = 0; y < 8; ++y) EXPECT_EQ(cellPixel(2, 3, 0, y), kBlue) << y;
}

TEST(EgaColourTest, PaletteValuesAreSixBitRgbColours) {
    TextAdapter adapter(AdapterKind::Ega);
    VideoBiosModel bios(adapter);
    struct Case {
        uint8_t value;
        Rgb colour;
    };
    // Bits 0 to 2 add 0xAA to blue, green and red, and bits 3 to 5 add 0x55 to the same three. So
    // 38 = 32 + 4 + 2 gives red 0x55 + 0xAA = 0xFF and green 0xAA.
    const Case cases[] = {
        {0, {0, 0, 0}},           {1, {0, 0, 0xAA}},        {2, {0, 0xAA, 0}},
        {4, {0xAA, 0, 0}},        {8, {0, 0, 0x55}},        {16, {0, 0x55, 0}},
        {32, {0x55, 0, 0}},       {20, {0xAA, 0x55, 0}},    {56, {0x55, 0x55, 0x55}},
        {59, {0x55, 0xFF, 0xFF}}, {63, {0xFF, 0xFF, 0xFF}}, {38, {0xFF, 0xAA, 0}},
    };
    for (const Case& c : cases) {
        bios.setPaletteRegister(5, c.value);
        EXPECT_EQ(adapter.attributeColour(5), c.colour) << int{c.value};
        // The border takes the colour value itself, without a palette register, and must decode it
        // in the same way.
        bios.setBorder(c.value);
        EXPECT_EQ(adapter.borderColour(), c.colour) << int{c.value};
    }
}

TEST(EgaColourTest, DefaultTextPaletteShowsThePcColours) {
    TextAdapter adapter(AdapterKind::Ega);
    // Brown is not the plain bit pattern: value 6 would give 0xAA, 0xAA, 0, so the register has to
    // hold 20 (16 + 4) to halve the green.
    EXPECT_EQ(adapter.attributeColour(6), (Rgb{0xAA, 0x55, 0}));  // brown
    EXPECT_EQ(adapter.attributeColour(7), (Rgb{0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(adapter.attributeColour(9), (Rgb{0x55, 0x55, 0xFF}));
    EXPECT_EQ(adapter.attributeColour(15), (Rgb{0xFF, 0xFF, 0xFF}));
}

TEST(VgaColourTest, AttributeColourGoesThroughPaletteRegisterAndDac) {
    TextAdapter adapter(AdapterKind::Vga);
    VideoBiosModel bios(adapter);
    EXPECT_EQ(adapter.attributeColour(6), (Rgb{0xAA, 0x55, 0}));  // default DAC 20
    bios.setPaletteRegister(6, 40);
    bios.writeDac(40, 0x2000, 0x1000);  // red 16, green 32, blue 0
    // A 6-bit level is widened by repeating its top bits below it: 16 becomes 16 * 4 + 1 = 0x41,
    // and 32 becomes 32 * 4 + 2 = 0x82.
    EXPECT_EQ(adapter.attributeColour(6), (Rgb{0x41, 0x82, 0}));
    // The border value is a DAC register number, so 40 reaches the same colour without passing a
    // palette register.
    bios.setBorder(40);
    EXPECT_EQ(adapter.borderColour(), (Rgb{0x41, 0x82, 0}));
}

}  // namespace
}  // namespace kestrel
