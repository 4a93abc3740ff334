// The JSON screen dump, parsed back with nlohmann-json.

#include "platform/snapshot/screen_dump.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/pc/video_bios_model.h"
#include "support/screen_dump_reader.h"

namespace kestrel {
namespace {

using test::characters;
using test::dumpRow;
using test::Json;

// Sets up a 40-column screen with a known font, border colour, four characters and cursor, dumps
// it as JSON and checks the parsed result. The charset file holds two fonts of 2048 bytes; the
// dump names the one that equals the loaded font, and that choice also decides how screen codes
// become text. The tests change the font, a palette register or the mode on top of this setup and
// dump again.
class ScreenDumpTest : public ::testing::Test {
  protected:
    ScreenDumpTest() : bios(adapter) {
        // i * 7 repeats every 256 bytes, so i / 2048 is what makes the halves differ: each byte of
        // the second is one more than its partner in the first.
        for (size_t i = 0; i < charset.size(); ++i)
            charset[i] = static_cast<uint8_t>(i * 7 + i / 2048);
        bios.alternateSelect(0x01, 0x31);
        bios.setMode(1);
        // 256 glyphs of 8 bytes are exactly the second half, which the dump must report as charset
        // 1.
        bios.loadFont(charset.data() + 2048, 8, 0, 256, 0);
        bios.writeDac(14, 0x2A15, 0x3F00);  // red 63, green 42, blue 21
        bios.setBorder(14);
        put(0, 0, 0x08, 0x0E);  // "h" in set 1
        put(0, 1, 0x89, 0x0E);  // reversed "i"
        put(0, 2, 0x22, 0x0E);  // a double quote
        put(24, 39, 0x41, 0x2D);
        // Has to come after the put calls, as each of them moves the cursor. The dump counts from
        // 1 and shows this as 3, 5.
        bios.setCursorPosition(2, 4);
    }
    void put(int row, int col, uint8_t ch, uint8_t attr) {
        bios.setCursorPosition(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
        bios.writeCharAttr(ch, attr, 1);
    }

    TextAdapter adapter;
    VideoBiosModel bios;
    CharsetFile charset{};
};

TEST_F(ScreenDumpTest, FieldsDescribeTheFortyColumnScreen) {
    const std::string text = screenDumpJson(adapter, &charset);
    EXPECT_EQ(text.back(), '\n');
    const Json d = Json::parse(text);
    // The fields in the order the header lists them.
    std::vector<std::string> keys;
    for (const auto& [key, value] : d.items()) keys.push_back(key);
    // This comparison needs a Json type that keeps the order of the file; nlohmann's default one
    // sorts its keys and would put "border" first.
    EXPECT_EQ(keys, (std::vector<std::string>{"mode", "charset", "border", "palette", "cursor",
                                              "cells", "text"}));
    EXPECT_EQ(d["mode"], 1);
    EXPECT_EQ(d["charset"], 1);
    EXPECT_EQ(d["border"], Json({255, 170, 85}));
    EXPECT_EQ(d["cursor"], Json({3, 5}));
    // Attribute 14 still goes through palette register 14 = 3Eh to the
    // default yellow; only the border uses DAC register 14 directly.
    ASSERT_EQ(d["palette"].size(), 16u);
    EXPECT_EQ(d["palette"][14], Json({255, 255, 85}));
    EXPECT_EQ(d["palette"][0], Json({0, 0, 0}));
    ASSERT_EQ(d["cells"].size(), 1000u);
    EXPECT_EQ(d["cells"][0], Json({8, 14}));
    EXPECT_EQ(d["cells"][1], Json({137, 14}));
    // Cell 999 is 24 * 40 + 39, the last one, holding its code 0x41 and attribute 0x2D as
    // decimals.
    EXPECT_EQ(d["cells"][999], Json({65, 45}));
    ASSERT_EQ(d["text"].size(), 25u);
    const std::vector<std::string> top = characters(dumpRow(d, 0));
    ASSERT_EQ(top.size(), 40u);
    // The reversed "i" reads as a plain one in the text; only its cell value, 137, still shows the
    // reversal.
    EXPECT_EQ(top[0] + top[1] + top[2], "hi\"");
    EXPECT_EQ(characters(dumpRow(d, 24)).back(), "A");
    // The quote is escaped in the file.
    EXPECT_NE(text.find(R"("hi\")"), std::string::npos);
}

TEST_F(ScreenDumpTest, PaletteFollowsThePaletteRegisterIntoTheDac) {
    bios.setPaletteRegister(14, 14);
    // Register 14 now points at DAC register 14, so the palette entry matches the border colour.
    EXPECT_EQ(Json::parse(screenDumpJson(adapter, &charset))["palette"][14], Json({255, 170, 85}));
}

TEST_F(ScreenDumpTest, CharsetIsTheHalfTheFontEqualsOrNull) {
    bios.loadFont(charset.data(), 8, 0, 256, 0);
    Json d = Json::parse(screenDumpJson(adapter, &charset));
    EXPECT_EQ(d["charset"], 0);
    // The cell still holds 0x41; only the font changed, and with it the meaning, from "A" to a
    // spade.
    EXPECT_EQ(characters(dumpRow(d, 24)).back(), "\u2660");

    std::array<uint8_t, 8> glyph{};
    // Blanking glyph 0 is enough to match neither half. The text then falls back to set 1, so the
    // corner reads "A" again.
    bios.loadFont(glyph.data(), 8, 0, 1, 0);  // neither half any more
    d = Json::parse(screenDumpJson(adapter, &charset));
    EXPECT_TRUE(d["charset"].is_null());
    EXPECT_EQ(characters(dumpRow(d, 24)).back(), "A");
    EXPECT_TRUE(Json::parse(screenDumpJson(adapter, nullptr))["charset"].is_null());
}

TEST_F(ScreenDumpTest, EightyColumnModeUsesCodePage437) {
    // The mode change comes first, so that column 79 exists for the second put.
    bios.setMode(3);
    put(0, 0, 0xC9, 0x07);
    put(0, 79, 0xDB, 0x07);
    const Json d = Json::parse(screenDumpJson(adapter, &charset));
    EXPECT_EQ(d["mode"], 3);
    EXPECT_EQ(d["cells"].size(), 2000u);
    const std::vector<std::string> top = characters(dumpRow(d, 0));
    ASSERT_EQ(top.size(), 80u);
    EXPECT_EQ(top.front(), "\u2554");
    EXPECT_EQ(top.back(), "\u2588");
}

}  // namespace
}  // namespace kestrel
