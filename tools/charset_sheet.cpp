// charset_sheet: draws both character sets of CHARSET.C64 on one PNG sheet.
//
//   charset_sheet <CHARSET.C64> <out.png>
//
// Each set is shown the way the terminal shows it: the emulated adapter in
// 40x25 mode with that set as its font and the Commodore 64 colours, turned
// into pixels by the adapter's own render(). Per set: all 256 screen codes as
// a 16x16 grid (cells on alternating backgrounds, so each cell's extent
// shows), and beside it the graphics put together into boxes, frames and
// fills, so that lines that should meet at the cell edges can be seen to
// meet. Set 0 is drawn above set 1; the image is doubled in size.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pc/text_adapter.h"
#include "platform/snapshot/png_writer.h"

namespace {

using kestrel::TextAdapter;

constexpr int kFontBytes = 4096;
constexpr int kSetBytes = 2048;
constexpr int kScale = 2;

// Commodore 64 colour numbers, and their VGA DAC values as the terminal
// programs them.
constexpr int kBlack = 0;
constexpr int kWhite = 1;
constexpr int kBlue = 6;
constexpr int kLightBlue = 14;
struct Colour {
    int number = 0;
    kestrel::Dac6 dac;
};
constexpr Colour kColours[] = {
    {kBlack, {0, 0, 0}},
    {kWhite, {63, 63, 63}},
    {kBlue, {0, 0, 48}},
    {kLightBlue, {32, 32, 63}},
};

// Where things go on the 40x25 screen (1-based rows and columns).
constexpr int kTitleRow = 1;
constexpr int kHeaderRow = 3;
constexpr int kGridRow = 4;
constexpr int kLabelCol = 2;
constexpr int kGridCol = 5;
constexpr int kNoteRow = 23;
constexpr int kDemoCol = 24;

// Screen code of an ASCII character in a set: letters show as capitals
// (0x01-0x1A in set 0, 0x41-0x5A in set 1), space, digits and punctuation
// keep their codes.
uint8_t screenCode(char c, int set) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + (set == 0 ? 0x01 : 0x41));
    return static_cast<uint8_t>(c);
}

class Sheet {
  public:
    Sheet(const std::vector<uint8_t>& font, int set) : set_(set) {
        adapter_.defaultPaletteLoading = true;
        adapter_.setMode(1);
        adapter_.blinkEnabled = false;
        adapter_.cursorVisible = false;
        std::copy_n(font.begin() + set * kSetBytes, adapter_.font.size(), adapter_.font.begin());
        for (const Colour& colour : kColours) {
            adapter_.paletteRegs[colour.number] = static_cast<uint8_t>(colour.number);
            adapter_.dac[colour.number] = colour.dac;
        }
        adapter_.overscan = kLightBlue;
        clear();
    }

    void draw() {
        print(kTitleRow, kLabelCol,
              set_ == 0 ? "set 0: upper case and graphics" : "set 1: lower and upper case");
        drawGrid();
        print(kNoteRow, kLabelCol, "80-ff: the reversed twins of 00-7f");
        drawDemos();
    }

    std::vector<uint32_t> pixels() const {
        std::vector<uint32_t> pixels;
        adapter_.render(pixels);
        return pixels;
    }

    int width() const { return adapter_.renderWidth(); }
    int height() const { return adapter_.renderHeight(); }

  private:
    void clear() {
        for (int row = 1; row <= TextAdapter::kRows; ++row) {
            for (int col = 1; col <= adapter_.columns(); ++col) put(row, col, ' ');
        }
    }

    void put(int row, int col, uint8_t code, int background = kBlue) {
        const size_t cell = static_cast<size_t>((row - 1) * adapter_.columns() + (col - 1)) * 2;
        adapter_.text[cell] = code;
        adapter_.text[cell + 1] = static_cast<uint8_t>(background << 4 | kWhite);
    }

    void print(int row, int col, const std::string& text) {
        for (char c : text) put(row, col++, screenCode(c, set_));
    }

    uint8_t hexDigit(int value) const { return screenCode("0123456789abcdef"[value & 15], set_); }

    void drawGrid() {
        for (int i = 0; i < 16; ++i) {
            put(kHeaderRow, kGridCol + i, hexDigit(i));
            put(kGridRow + i, kLabelCol, hexDigit(i));
            put(kGridRow + i, kLabelCol + 1, hexDigit(0));
        }
        for (int code = 0; code < 256; ++code) {
            const int row = code / 16;
            const int col = code % 16;
            put(kGridRow + row, kGridCol + col, static_cast<uint8_t>(code),
                (row + col) % 2 == 0 ? kBlue : kBlack);
        }
    }

    // A block of screen codes, row after row, with its top-left cell.
    void place(int row, int col, const std::vector<std::vector<uint8_t>>& codes) {
        for (const auto& line : codes) {
            int c = col;
            for (uint8_t code : line) put(row, c++, code);
            ++row;
        }
    }

    void drawDemos() {
        // A box with tees and a cross, in both sets.
        place(kGridRow, kDemoCol,
              {{0x70, 0x40, 0x72, 0x40, 0x6E},
               {0x5D, 0x20, 0x5D, 0x20, 0x5D},
               {0x6B, 0x40, 0x5B, 0x40, 0x73},
               {0x5D, 0x20, 0x5D, 0x20, 0x5D},
               {0x6D, 0x40, 0x71, 0x40, 0x7D}});
        // Fills: checkerboard, half checkerboards, quadrants and halves.
        place(kGridRow, kDemoCol + 7,
              {{0x66, 0x66, 0x66, 0x20, 0x7E, 0x7C, 0x20, 0x7F, 0x7F},
               {0x66, 0x66, 0x66, 0x20, 0x7B, 0x6C, 0x20, 0x7F, 0x7F},
               {0x66, 0x66, 0x66, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
               {0x5C, 0x5C, 0x5C, 0x20, 0x61, 0x61, 0x20, 0x62, 0x62},
               {0x68, 0x68, 0x68, 0x20, 0x61, 0x61, 0x20, 0x62, 0x62}});
        // A frame of edge eighths and quarter/three-eighth blocks.
        place(kGridRow + 6, kDemoCol,
              {{0x77, 0x77, 0x77, 0x20, 0x78, 0x78, 0x20, 0x63, 0x63},
               {0x74, 0x20, 0x6A, 0x20, 0x75, 0x76, 0x20, 0x65, 0x67},
               {0x6F, 0x6F, 0x6F, 0x20, 0x79, 0x79, 0x20, 0x64, 0x64}});
        if (set_ == 0) {
            drawSet0Demos();
        } else {
            drawSet1Demos();
        }
    }

    void drawSet0Demos() {
        // Rounded box, edge-eighth frame, diagonal diamond and crosses,
        // triangles.
        place(
            kGridRow + 10, kDemoCol,
            {{0x55, 0x40, 0x40, 0x49, 0x20, 0x4F, 0x63, 0x50, 0x20, 0x4E, 0x4D, 0x20, 0x56, 0x56},
             {0x5D, 0x51, 0x57, 0x5D, 0x20, 0x65, 0x5E, 0x67, 0x20, 0x4D, 0x4E, 0x20, 0x56, 0x56},
             {0x4A, 0x40, 0x40, 0x4B, 0x20, 0x4C, 0x64, 0x7A, 0x20, 0x69, 0x5F, 0x20, 0x5F, 0x69}});
        // The one-eighth lines stepping across the cell, and the suits.
        place(kGridRow + 14, kDemoCol,
              {{0x65, 0x54, 0x47, 0x42, 0x5D, 0x48, 0x59, 0x67, 0x20, 0x41, 0x53, 0x58, 0x5A},
               {0x65, 0x54, 0x47, 0x42, 0x5D, 0x48, 0x59, 0x67},
               {0x63, 0x45, 0x44, 0x43, 0x40, 0x46, 0x52, 0x64}});
    }

    void drawSet1Demos() {
        // Inverse checkerboard, the two hatchings, the check mark.
        place(kGridRow + 10, kDemoCol,
              {{0x5E, 0x5E, 0x5E, 0x20, 0x5F, 0x5F, 0x5F, 0x20, 0x69, 0x69, 0x69, 0x20, 0x7A},
               {0x5E, 0x5E, 0x5E, 0x20, 0x5F, 0x5F, 0x5F, 0x20, 0x69, 0x69, 0x69},
               {0x5E, 0x5E, 0x5E, 0x20, 0x5F, 0x5F, 0x5F, 0x20, 0x69, 0x69, 0x69}});
        printMixed(kGridRow + 14, kDemoCol, "Kestrel Term");
        printMixed(kGridRow + 15, kDemoCol, "The quick brown");
        printMixed(kGridRow + 16, kDemoCol, "fox jumps over");
        printMixed(kGridRow + 17, kDemoCol, "the lazy dog.");
    }

    // Set 1 text as typed: small letters at 0x01-0x1A, capitals at 0x41-0x5A.
    void printMixed(int row, int col, const std::string& text) {
        for (char c : text) {
            const bool small = c >= 'a' && c <= 'z';
            put(row, col++, small ? static_cast<uint8_t>(c - 'a' + 1) : screenCode(c, set_));
        }
    }

    TextAdapter adapter_{kestrel::AdapterKind::Vga};
    int set_ = 0;
};

std::vector<uint32_t> scaled(const std::vector<uint32_t>& pixels, int width, int height) {
    std::vector<uint32_t> out(pixels.size() * kScale * kScale);
    const int outWidth = width * kScale;
    for (int y = 0; y < height * kScale; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            out[static_cast<size_t>(y) * outWidth + x] =
                pixels[static_cast<size_t>(y / kScale) * width + x / kScale];
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: charset_sheet <CHARSET.C64> <out.png>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> font((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (font.size() != kFontBytes) {
        std::cerr << argv[1] << ": error: expected " << kFontBytes << " bytes, found "
                  << font.size() << "\n";
        return 1;
    }
    std::vector<uint32_t> sheet;
    int width = 0;
    int height = 0;
    for (int set = 0; set < 2; ++set) {
        Sheet page(font, set);
        page.draw();
        const auto pixels = page.pixels();
        sheet.insert(sheet.end(), pixels.begin(), pixels.end());
        width = page.width();
        height += page.height();
    }
    if (!kestrel::writePng(argv[2], scaled(sheet, width, height), width * kScale,
                           height * kScale)) {
        std::cerr << argv[2] << ": error: cannot write the PNG\n";
        return 1;
    }
    return 0;
}
