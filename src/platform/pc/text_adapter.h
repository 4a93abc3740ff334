#pragma once
// The colour adapter's state, as a VGA (or an EGA) holds it: text memory,
// font block 0, attribute palette, overscan, DAC, blink bit, mode, scan lines
// and cursor. The video BIOS acts on it; render() turns it into pixels for
// every frontend and every screenshot.

#include <array>
#include <cstdint>
#include <vector>

namespace kestrel {

enum class AdapterKind { Vga, Ega };

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Dac6 {
    uint8_t red = 0, green = 0, blue = 0;  // 6 bits each
    friend bool operator==(const Dac6&, const Dac6&) = default;
};

class TextAdapter {
  public:
    static constexpr int kRows = 25;
    static constexpr int kCellPixels = 8;  // 8x8 cells at 200 scan lines
    static constexpr int kBorderX = 32;    // border pixels left and right (40-column scale)
    static constexpr int kBorderY = 24;    // border pixels top and bottom

    explicit TextAdapter(AdapterKind kind = AdapterKind::Vga);

    AdapterKind kind() const { return kind_; }
    int columns() const { return mode == 1 || mode == 0 ? 40 : 80; }

    // Pixels of render(): text area plus border. 40-column modes are 320x200
    // text plus the border; 80-column modes twice as wide.
    int renderWidth() const;
    int renderHeight() const;
    // RGB of the current state, row after row, 0x00RRGGBB per pixel.
    // Blinking characters (attribute bit 7 while blinking is enabled) show
    // steadily; the overload with `blinkPhaseOn` false hides their glyphs so
    // a frontend can blink them.
    void render(std::vector<uint32_t>& pixels) const;
    void render(std::vector<uint32_t>& pixels, bool blinkPhaseOn) const;

    // What attribute colour `index` (0-15) shows through the palette
    // registers (and the DAC on a VGA; the EGA's 6-bit rgbRGB otherwise).
    Rgb attributeColour(int index) const;
    Rgb borderColour() const;

    // Sets the mode as the BIOS does: clears the text memory (spaces in
    // 07h), resets the font to the built-in ROM font, applies
    // pendingScanLines, turns blinking back on, the cursor home with lines
    // 6-7 shown; palette, DAC and overscan reloaded only while
    // defaultPaletteLoading is on.
    void setMode(int newMode);
    // Marks the state changed (frontends redraw when the generation moves).
    void touch() { ++generation; }

    // --- registers and memory, read and written by the BIOS model ---
    std::array<uint8_t, 4000> text{};  // B800:0000
    std::array<uint8_t, 256 * 8> font{};
    std::array<uint8_t, 16> paletteRegs{};
    uint8_t overscan = 0;
    std::array<Dac6, 256> dac{};
    bool blinkEnabled = true;
    bool defaultPaletteLoading = true;
    int mode = 3;
    int scanLines = 400;         // in effect
    int pendingScanLines = 400;  // applied at the next mode set
    int cursorRow = 0;           // 0-based
    int cursorCol = 0;
    uint8_t cursorStart = 6;
    uint8_t cursorEnd = 7;
    bool cursorVisible = true;
    uint64_t generation = 0;

  private:
    AdapterKind kind_;
};

// The built-in 8x8 ROM font for the DOS text screen (code page 437 shapes).
const std::array<uint8_t, 256 * 8>& romFont8x8();

}  // namespace kestrel
