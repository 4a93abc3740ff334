// Screen codes and code page 437 as Unicode, and UTF-8.

#include <gtest/gtest.h>

#include <string>

#include "platform/unicode/screen_unicode.h"

namespace kestrel {
namespace {

// Checks the conversions behind readable screen text: screen codes of either character set and
// code page 437 bytes to Unicode, then Unicode to UTF-8. The tables are sampled, with samples
// picked where the two sets differ, as 0x41 does (a spade or "A"), and where they agree. What
// holds for a whole range, such as reversed codes, is checked by a loop.
TEST(ScreenUnicodeTest, BothSetsMapScreenCodesByTheTable) {
    struct Case {
        uint8_t code;
        char32_t set0;
        char32_t set1;
    };
    const Case cases[] = {
        {0x00, U'@', U'@'},
        {0x01, U'A', U'a'},
        {0x1A, U'Z', U'z'},
        {0x1C, U'\u00A3', U'\u00A3'},
        {0x1E, U'\u2191', U'\u2191'},
        {0x20, U' ', U' '},
        {0x3F, U'?', U'?'},
        {0x40, U'\u2500', U'\u2500'},
        {0x41, U'\u2660', U'A'},
        {0x42, U'\U0001FB72', U'B'},
        {0x51, U'\u2022', U'Q'},
        {0x57, U'\u25CB', U'W'},
        {0x5A, U'\u2666', U'Z'},
        {0x5E, U'\u03C0', U'\U0001FB96'},
        {0x5F, U'\u25E5', U'\U0001FB98'},
        {0x60, U'\u00A0', U'\u00A0'},
        {0x69, U'\u25E4', U'\U0001FB99'},
        {0x6A, U'\U0001FB87', U'\U0001FB87'},
        {0x79, U'\u2583', U'\u2583'},
        {0x7A, U'\U0001FB7F', U'\u2713'},
        {0x7F, U'\u259A', U'\u259A'},
    };
    for (const Case& c : cases) {
        // The code is printed as an int because a uint8_t would appear as a raw character in the
        // failure message.
        EXPECT_EQ(screenCodeToUnicode(0, c.code), c.set0) << int{c.code};
        EXPECT_EQ(screenCodeToUnicode(1, c.code), c.set1) << int{c.code};
    }
}

TEST(ScreenUnicodeTest, ReversedCodesGiveTheirTwinsAndOnlyBitZeroOfTheSetCounts) {
    // Bit 7 only reverses a character, so 0x81 must read like 0x01. Set 3 has bit 0 set and must
    // act as set 1.
    for (int code = 0; code < 128; ++code) {
        const auto twin = static_cast<uint8_t>(code + 128);
        EXPECT_EQ(screenCodeToUnicode(0, twin), screenCodeToUnicode(0, static_cast<uint8_t>(code)));
        EXPECT_EQ(screenCodeToUnicode(3, static_cast<uint8_t>(code)),
                  screenCodeToUnicode(1, static_cast<uint8_t>(code)));
    }
}

TEST(ScreenUnicodeTest, CodePage437) {
    // Bytes below 0x20 stand for what the PC draws, not for control codes: 0 is a blank and 1 a
    // face.
    EXPECT_EQ(cp437ToUnicode(0x00), U' ');
    EXPECT_EQ(cp437ToUnicode(0x01), U'\u263A');
    EXPECT_EQ(cp437ToUnicode('A'), U'A');
    EXPECT_EQ(cp437ToUnicode(0x7F), U'\u2302');
    EXPECT_EQ(cp437ToUnicode(0x80), U'\u00C7');
    EXPECT_EQ(cp437ToUnicode(0xB3), U'\u2502');
    EXPECT_EQ(cp437ToUnicode(0xC9), U'\u2554');
    EXPECT_EQ(cp437ToUnicode(0xDB), U'\u2588');
    EXPECT_EQ(cp437ToUnicode(0xE1), U'\u00DF');
    EXPECT_EQ(cp437ToUnicode(0xFF), U'\u00A0');
}

TEST(ScreenUnicodeTest, Utf8EncodesEveryLength) {
    EXPECT_EQ(toUtf8(U'A'), "A");
    // A3h is 10 100011 in binary; the upper bits go into 110xxxxx and the lower six into 10xxxxxx,
    // giving C2 A3.
    EXPECT_EQ(toUtf8(U'\u00A3'), "\xC2\xA3");
    EXPECT_EQ(toUtf8(U'\u2500'), "\xE2\x94\x80");
    EXPECT_EQ(toUtf8(U'\U0001FB72'), "\xF0\x9F\xAD\xB2");
}

}  // namespace
}  // namespace kestrel
