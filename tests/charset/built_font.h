#pragma once
// The CHARSET.C64 of this build, read once, with pixel-level accessors for
// the tests that check the drawing.

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace kestrel::charset_test {

using Glyph = std::array<uint8_t, 8>;  // one byte per row, bit 7 leftmost

inline const std::vector<uint8_t>& builtFont() {
    static const std::vector<uint8_t> font = [] {
        std::ifstream in(KESTREL_TEST_BUILD_DIR "/CHARSET.C64", std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    }();
    return font;
}

inline Glyph glyph(int set, int code) {
    Glyph g{};
    const auto& font = builtFont();
    for (int row = 0; row < 8; ++row) {
        const size_t at = static_cast<size_t>(set * 2048 + code * 8 + row);
        g[row] = at < font.size() ? font[at] : 0;
    }
    return g;
}

inline bool pixel(const Glyph& g, int row, int col) {
    return (g[row & 7] & (0x80 >> (col & 7))) != 0;
}

inline bool isBlank(const Glyph& g) {
    for (uint8_t bits : g) {
        if (bits != 0) return false;
    }
    return true;
}

}  // namespace kestrel::charset_test
