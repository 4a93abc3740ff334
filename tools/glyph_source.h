#pragma once
// The human-readable glyph source of CHARSET.C64 (data/charset/*.txt).
//
// A source file is a list of lines:
//   ; text             a comment (anywhere)
//   set 0 | set 1 | set 0 1
//                      the character set(s) the following glyphs go into
//   0x41 spade         a glyph header: one or more codes, then a name; a code
//                      is 0xHH (into every set of the last `set` line) or
//                      S:0xHH (into set S only), 0x00-0x7F
//   ..##....           eight rows of eight '#' (pixel on) or '.' (pixel off)
//                      follow each header, top row first, leftmost pixel first
//
// readGlyphSource reads every *.txt file of a directory in name order and
// checks that each code 0-127 of both sets is defined exactly once, that
// every glyph has eight rows of eight columns of '#' and '.', and that no
// glyph other than the two spaces (0x20, 0x60) is blank.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrel::tools {

inline constexpr int kCharacterSets = 2;
inline constexpr int kDrawnCodes = 128;  // codes 128-255 are the reversed twins
inline constexpr int kGlyphRows = 8;
inline constexpr int kGlyphBytes = kGlyphRows;
inline constexpr int kSetBytes = 256 * kGlyphBytes;
inline constexpr int kFontBytes = kCharacterSets * kSetBytes;

using GlyphBits = std::array<uint8_t, kGlyphRows>;  // bit 7 the leftmost pixel
using SetBits = std::array<GlyphBits, kDrawnCodes>;

struct GlyphSource {
    std::array<SetBits, kCharacterSets> sets{};
    // "file:line: error: ..." lines; the font is usable only when empty.
    std::vector<std::string> errors;
};

GlyphSource readGlyphSource(const std::filesystem::path& dir);

// The 4096 bytes of CHARSET.C64: per set the 128 drawn glyphs, then their
// bitwise inverses as codes 128-255.
std::array<uint8_t, kFontBytes> buildFont(const GlyphSource& source);

}  // namespace kestrel::tools
