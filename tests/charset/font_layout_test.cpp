// The built CHARSET.C64 as a whole: size, reversed twins, nothing blank by
// accident, and which codes the two sets share.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built_font.h"

namespace kestrel::charset_test {
namespace {

std::string hex(int code) {
    char text[8] = {};
    std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

// Screen codes whose character is the same in both sets (the "=" rows of the
// screen-code table): the at sign, [ £ ] ↑ ←, space to question mark, the
// horizontal line, ┼, the left half shade, │, the shifted space, and the
// block, shade and box pieces of 0x61-0x7F except 0x69 and 0x7A.
std::vector<int> sharedCodes() {
    std::vector<int> codes{0x00};
    for (int c = 0x1B; c <= 0x40; ++c) codes.push_back(c);
    for (int c = 0x5B; c <= 0x5D; ++c) codes.push_back(c);
    for (int c = 0x60; c <= 0x7F; ++c) {
        if (c != 0x69 && c != 0x7A) codes.push_back(c);
    }
    return codes;
}

// The codes that show different characters: letters in both halves, and
// four graphics.
std::vector<int> differingCodes() {
    std::vector<int> codes;
    for (int c = 0x01; c <= 0x1A; ++c) codes.push_back(c);
    for (int c = 0x41; c <= 0x5A; ++c) codes.push_back(c);
    for (int c : {0x5E, 0x5F, 0x69, 0x7A}) codes.push_back(c);
    return codes;
}

TEST(BuiltFont, IsTwoSetsOf256GlyphsOf8Bytes) {
    EXPECT_EQ(builtFont().size(), 4096u);
}

TEST(BuiltFont, Codes128To255AreTheBitwiseInverseOfTheirTwins) {
    ASSERT_EQ(builtFont().size(), 4096u);
    for (int set = 0; set < 2; ++set) {
        for (int code = 0; code < 128; ++code) {
            const Glyph drawn = glyph(set, code);
            const Glyph twin = glyph(set, code + 128);
            for (int row = 0; row < 8; ++row) {
                EXPECT_EQ(twin[row], static_cast<uint8_t>(~drawn[row]))
                    << "set " << set << " code " << hex(code + 128) << " row " << row;
            }
        }
    }
}

TEST(BuiltFont, OnlyTheTwoSpacesAreBlank) {
    ASSERT_EQ(builtFont().size(), 4096u);
    for (int set = 0; set < 2; ++set) {
        for (int code = 0; code < 128; ++code) {
            const bool space = code == 0x20 || code == 0x60;
            EXPECT_EQ(isBlank(glyph(set, code)), space) << "set " << set << " code " << hex(code);
        }
    }
}

TEST(BuiltFont, SharedCodesAreTheSameGlyphInBothSets) {
    for (int code : sharedCodes()) {
        EXPECT_EQ(glyph(0, code), glyph(1, code)) << "code " << hex(code);
    }
}

TEST(BuiltFont, CodesThatShowDifferentCharactersDiffer) {
    for (int code : differingCodes()) {
        EXPECT_NE(glyph(0, code), glyph(1, code)) << "code " << hex(code);
    }
}

TEST(BuiltFont, Set1CapitalsAreSet0Capitals) {
    for (int letter = 0; letter < 26; ++letter) {
        EXPECT_EQ(glyph(1, 0x41 + letter), glyph(0, 0x01 + letter))
            << static_cast<char>('A' + letter);
    }
}

TEST(BuiltFont, SmallLettersDifferFromTheCapitals) {
    // Only c, o, s, u, v, w, x, z could pass for their capitals at a
    // glance; none may be the same drawing.
    for (int letter = 0; letter < 26; ++letter) {
        EXPECT_NE(glyph(1, 0x01 + letter), glyph(1, 0x41 + letter))
            << static_cast<char>('a' + letter);
    }
}

TEST(BuiltFont, CapitalsUseRowsZeroToSixAndLeaveRowSevenEmpty) {
    for (int letter = 0; letter < 26; ++letter) {
        const Glyph g = glyph(0, 0x01 + letter);
        EXPECT_NE(g[0], 0) << static_cast<char>('A' + letter) << " starts below row 0";
        EXPECT_NE(g[6], 0) << static_cast<char>('A' + letter) << " ends above row 6";
        EXPECT_EQ(g[7], 0) << static_cast<char>('A' + letter) << " reaches row 7";
    }
}

}  // namespace
}  // namespace kestrel::charset_test
