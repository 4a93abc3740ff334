// make_icon: draws the desktop icon with the terminal's own adapter render.
//
//   make_icon <CHARSET.C64> <out.png>
//
// A 6x6-cell corner of the 40-column screen in the upper-case/graphics set:
// a rounded frame in light blue on blue around "KT" and "64", with a strip
// of the light-blue border around it. The 64x64 pixels are scaled by four to 256x256.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "platform/pc/text_adapter.h"
#include "platform/snapshot/png_writer.h"

namespace {

using kestrel::TextAdapter;

constexpr int kCells = 6;
constexpr int kCellPixels = 8;
constexpr int kMargin = 8;  // border pixels kept around the cells
constexpr int kScale = 4;
constexpr int kSide = (kCells * kCellPixels + 2 * kMargin) * kScale;

constexpr int kBlue = 6;
constexpr int kWhite = 1;
constexpr int kYellow = 7;
constexpr int kLightBlue = 14;

// Screen codes of the upper-case/graphics set.
constexpr uint8_t kTopLeft = 0x55;
constexpr uint8_t kTopRight = 0x49;
constexpr uint8_t kBottomLeft = 0x4A;
constexpr uint8_t kBottomRight = 0x4B;
constexpr uint8_t kHorizontal = 0x40;
constexpr uint8_t kVertical = 0x5D;
constexpr uint8_t kSpace = 0x20;

uint8_t letter(char c) {
    return static_cast<uint8_t>(c - 'A' + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_icon CHARSET.C64 out.png\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> font((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    TextAdapter adapter;
    if (font.size() < adapter.font.size()) {
        std::cerr << "make_icon: " << argv[1] << " is too short\n";
        return 1;
    }
    adapter.defaultPaletteLoading = true;
    adapter.setMode(1);
    adapter.blinkEnabled = false;
    adapter.cursorVisible = false;
    std::copy_n(font.begin(), adapter.font.size(), adapter.font.begin());
    const kestrel::Dac6 colours[] = {{0, 0, 0},   {63, 63, 63}, {48, 0, 0}, {0, 63, 63},
                                     {63, 0, 63}, {0, 44, 0},   {0, 0, 48}, {63, 63, 0}};
    for (int n = 0; n < 8; ++n) {
        adapter.paletteRegs[n] = static_cast<uint8_t>(n);
        adapter.dac[n] = colours[n];
    }
    adapter.paletteRegs[kLightBlue] = kLightBlue;
    adapter.dac[kLightBlue] = {32, 32, 63};
    adapter.overscan = kLightBlue;

    auto put = [&](int row, int col, uint8_t code, int fg) {
        const int offset = (row * 40 + col) * 2;
        adapter.text[offset] = code;
        adapter.text[offset + 1] = static_cast<uint8_t>((kBlue << 4) | fg);
    };
    for (int row = 0; row < kCells; ++row) {
        for (int col = 0; col < kCells; ++col) put(row, col, kSpace, kWhite);
    }
    for (int i = 1; i < kCells - 1; ++i) {
        put(0, i, kHorizontal, kLightBlue);
        put(kCells - 1, i, kHorizontal, kLightBlue);
        put(i, 0, kVertical, kLightBlue);
        put(i, kCells - 1, kVertical, kLightBlue);
    }
    put(0, 0, kTopLeft, kLightBlue);
    put(0, kCells - 1, kTopRight, kLightBlue);
    put(kCells - 1, 0, kBottomLeft, kLightBlue);
    put(kCells - 1, kCells - 1, kBottomRight, kLightBlue);
    put(2, 2, letter('K'), kWhite);
    put(2, 3, letter('T'), kWhite);
    put(3, 2, '6', kYellow);
    put(3, 3, '4', kYellow);

    std::vector<uint32_t> pixels;
    adapter.render(pixels);
    const int width = adapter.renderWidth();
    // 40-column pixels may be doubled horizontally in render(); find the
    // factor from the width.
    const int xStep = width / (320 + 2 * TextAdapter::kBorderX);
    const int yStep = adapter.renderHeight() / (200 + 2 * TextAdapter::kBorderY);
    // The cells as rendered, in a frame of the border colour (the render's
    // top-left pixel is border).
    const uint32_t border = pixels[0];
    const int cellSide = kCells * kCellPixels;
    std::vector<uint32_t> icon(static_cast<std::size_t>(kSide) * kSide, border);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int cx = x / kScale - kMargin;
            const int cy = y / kScale - kMargin;
            if (cx < 0 || cy < 0 || cx >= cellSide || cy >= cellSide) continue;
            const int sx = (TextAdapter::kBorderX + cx) * xStep;
            const int sy = (TextAdapter::kBorderY + cy) * yStep;
            icon[static_cast<std::size_t>(y) * kSide + x] =
                pixels[static_cast<std::size_t>(sy) * width + sx];
        }
    }
    if (!kestrel::writePng(argv[2], icon, kSide, kSide)) {
        std::cerr << "make_icon: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
