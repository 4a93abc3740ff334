#include "platform/pc/text_adapter.h"

#include <algorithm>

namespace kestrel {

namespace {

constexpr uint8_t kBlankChar = 0x20;
constexpr uint8_t kBlankAttr = 0x07;  // light grey on black, as a mode set leaves it
constexpr uint8_t kAttrBlinkBit = 0x80;
constexpr uint8_t kDacMask = 0x3F;
constexpr uint8_t kCursorStartAfterModeSet = 6;  // 8-line cells: lines 6-7
constexpr uint8_t kCursorEndAfterModeSet = 7;
constexpr int kEgaScanLines = 350;  // enhanced colour display
constexpr int kVgaScanLines = 400;

// Attribute palette after a mode set with default loading on: the 16
// colours of the PC text screen (6 is brown, 8-15 the bright set).
constexpr std::array<uint8_t, 16> kDefaultPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                     56, 57, 58, 59, 60, 61, 62, 63};

// One 6-bit DAC channel (or a 2-bit EGA channel scaled to 0-3) as 0-255.
constexpr uint8_t expandDac(uint8_t value6) {
    return static_cast<uint8_t>(((value6 & kDacMask) << 2) | ((value6 & kDacMask) >> 4));
}

// A 6-bit rgbRGB colour: bits 0-2 are the primary blue, green and red at
// two thirds, bits 3-5 the secondary blue, green and red at one third.
Rgb decodeEgaColour(uint8_t value) {
    auto channel = [value](int primaryBit, int secondaryBit) {
        int level = 0;
        if (value & (1 << primaryBit)) level += 0xAA;
        if (value & (1 << secondaryBit)) level += 0x55;
        return static_cast<uint8_t>(level);
    };
    return Rgb{channel(2, 5), channel(1, 4), channel(0, 3)};
}

// The 6-bit levels of the standard VGA 256-colour default palette: per
// intensity (high, medium, low) and saturation (high, medium, low) five
// levels from the weakest to the strongest channel.
constexpr uint8_t kHueLevels[3][3][5] = {
    {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}},
    {{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}},
    {{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}},
};
constexpr uint8_t kGreyRamp[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// Hue k (0-23) of a ramp walks the colour wheel from blue through magenta,
// red, yellow, green and cyan back towards blue, four steps per sixth.
Dac6 hueColour(const uint8_t (&level)[5], int k) {
    const int step = k % 4;
    const uint8_t lo = level[0];
    const uint8_t hi = level[4];
    const uint8_t rising = level[step];
    const uint8_t falling = level[4 - step];
    switch (k / 4) {
        case 0:
            return {rising, lo, hi};
        case 1:
            return {hi, lo, falling};
        case 2:
            return {hi, rising, lo};
        case 3:
            return {falling, hi, lo};
        case 4:
            return {lo, hi, rising};
        default:
            return {lo, falling, hi};
    }
}

// Register n of the EGA-compatible colours shows the rgbRGB colour n.
Dac6 egaCompatibleColour(int n) {
    auto channel = [n](int primaryBit, int secondaryBit) {
        return static_cast<uint8_t>(((n >> primaryBit) & 1) * 42 + ((n >> secondaryBit) & 1) * 21);
    };
    return Dac6{channel(2, 5), channel(1, 4), channel(0, 3)};
}

// The standard 256-colour default palette: the 16 text colours, a grey
// ramp, nine hue wheels of 24 colours, then black.
std::array<Dac6, 256> makeVga256Palette() {
    std::array<Dac6, 256> palette{};
    for (int i = 0; i < 16; ++i) palette[i] = egaCompatibleColour(kDefaultPalette[i]);
    for (int i = 0; i < 16; ++i) palette[16 + i] = Dac6{kGreyRamp[i], kGreyRamp[i], kGreyRamp[i]};
    int index = 32;
    for (const auto& intensity : kHueLevels) {
        for (const auto& saturation : intensity) {
            for (int k = 0; k < 24; ++k) palette[index++] = hueColour(saturation, k);
        }
    }
    return palette;  // 248-255 stay black
}

// The DAC as a VGA BIOS loads it for the 16-colour text modes: registers
// 0-63 the EGA-compatible colours, 64-255 as in the 256-colour palette.
std::array<Dac6, 256> makeDefaultDac() {
    std::array<Dac6, 256> dac = makeVga256Palette();
    for (int i = 0; i < 64; ++i) dac[i] = egaCompatibleColour(i);
    return dac;
}

uint32_t packRgb(Rgb c) {
    return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

}  // namespace

TextAdapter::TextAdapter(AdapterKind kind) : kind_(kind) {
    scanLines = kind == AdapterKind::Ega ? kEgaScanLines : kVgaScanLines;
    pendingScanLines = scanLines;
    setMode(3);
}

int TextAdapter::renderWidth() const {
    const int scale = columns() / 40;
    return columns() * kCellPixels + 2 * kBorderX * scale;
}

int TextAdapter::renderHeight() const {
    return kRows * kCellPixels + 2 * kBorderY;
}

Rgb TextAdapter::attributeColour(int index) const {
    const uint8_t reg = paletteRegs[static_cast<size_t>(index & 15)] & kDacMask;
    if (kind_ == AdapterKind::Ega) return decodeEgaColour(reg);
    const Dac6& d = dac[reg];
    return Rgb{expandDac(d.red), expandDac(d.green), expandDac(d.blue)};
}

Rgb TextAdapter::borderColour() const {
    if (kind_ == AdapterKind::Ega) return decodeEgaColour(overscan & kDacMask);
    const Dac6& d = dac[overscan];
    return Rgb{expandDac(d.red), expandDac(d.green), expandDac(d.blue)};
}

void TextAdapter::setMode(int newMode) {
    mode = newMode;
    scanLines = pendingScanLines;
    for (size_t i = 0; i < text.size(); i += 2) {
        text[i] = kBlankChar;
        text[i + 1] = kBlankAttr;
    }
    font = romFont8x8();
    // The mode control register is part of every mode set, palette loading
    // or not: attribute bit 7 blinks again.
    blinkEnabled = true;
    if (defaultPaletteLoading) {
        paletteRegs = kDefaultPalette;
        overscan = 0;
        if (kind_ == AdapterKind::Vga) {
            static const std::array<Dac6, 256> kDefaultDac = makeDefaultDac();
            dac = kDefaultDac;
        }
    }
    cursorRow = 0;
    cursorCol = 0;
    cursorStart = kCursorStartAfterModeSet;
    cursorEnd = kCursorEndAfterModeSet;
    cursorVisible = true;
    touch();
}

void TextAdapter::render(std::vector<uint32_t>& pixels) const {
    render(pixels, true);
}

void TextAdapter::render(std::vector<uint32_t>& pixels, bool blinkPhaseOn) const {
    const int width = renderWidth();
    const int height = renderHeight();
    const int cols = columns();
    const int left = (width - cols * kCellPixels) / 2;
    const int top = kBorderY;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height),
                  packRgb(borderColour()));

    std::array<uint32_t, 16> colours{};
    for (int i = 0; i < 16; ++i) colours[static_cast<size_t>(i)] = packRgb(attributeColour(i));

    const bool cursorDrawn = cursorVisible && cursorStart <= cursorEnd &&
                             cursorStart < kCellPixels && cursorRow >= 0 && cursorRow < kRows &&
                             cursorCol >= 0 && cursorCol < cols;
    const int cursorLast = std::min<int>(cursorEnd, kCellPixels - 1);

    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < cols; ++col) {
            const size_t cell = static_cast<size_t>(row * cols + col) * 2;
            const uint8_t code = text[cell];
            const uint8_t attr = text[cell + 1];
            const bool blinking = blinkEnabled && (attr & kAttrBlinkBit);
            const uint32_t fg = colours[attr & 0x0F];
            const uint32_t bg = colours[blinkEnabled ? (attr >> 4) & 0x07 : attr >> 4];
            const bool glyphShown = !blinking || blinkPhaseOn;
            const bool hasCursor = cursorDrawn && row == cursorRow && col == cursorCol;
            const uint8_t* glyph = &font[static_cast<size_t>(code) * kCellPixels];
            for (int line = 0; line < kCellPixels; ++line) {
                uint8_t bits = glyphShown ? glyph[line] : 0;
                if (hasCursor && line >= cursorStart && line <= cursorLast) bits = 0xFF;
                uint32_t* out = &pixels[static_cast<size_t>(top + row * kCellPixels + line) *
                                            static_cast<size_t>(width) +
                                        static_cast<size_t>(left + col * kCellPixels)];
                for (int x = 0; x < kCellPixels; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
            }
        }
    }
}

}  // namespace kestrel
