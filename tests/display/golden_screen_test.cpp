// The whole picture as the frontends show it: a screen with every colour as
// text, as reversed blocks and as backgrounds, letters and graphics, in both
// character sets, rendered and compared pixel for pixel with golden PNGs that
// were reviewed by eye (tests/display/golden/). KESTREL_UPDATE_GOLDEN=1
// writes new ones; a mismatch leaves the actual picture in the test-tmp
// directory to look at.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/snapshot/png_writer.h"
#include "support/display_fixture.h"
#include "support/png_reader.h"

namespace kestrel::test {
namespace {

constexpr std::array<int, 16> kColourCode = {144, 5,   28,  159, 156, 30,  31,  158,
                                             129, 149, 150, 151, 152, 153, 154, 155};

class GoldenScreenTest : public DisplayFixture {
  protected:
    // Every colour by name in its own colour, followed by a reversed bar of
    // it; a row of all sixteen backgrounds; letters, digits and graphics.
    void drawTestCard() {
        const char* names[16] = {"black",  "white",       "red",        "cyan",
                                 "purple", "green",       "blue",       "yellow",
                                 "orange", "brown",       "light red",  "dark grey",
                                 "grey",   "light green", "light blue", "light grey"};
        show({5, 147});
        for (int n = 0; n < 16; ++n) {
            show({kColourCode[n]});
            for (const char c : std::string(" ") + names[n]) {
                show({program().keys().translateKey(Text(1, c))});
            }
            moveTo(n + 1, 20);
            show({18});
            show(Text(20, ' '));  // the bar covers columns 20-39
            show({146, 13});
        }
        for (int n = 0; n < 16; ++n) {
            directVideo().printAt(
                18, 4 + 2 * n,
                directVideo().fgEscape((n + 1) % 16) + directVideo().bgEscape(n) + "Ab");
        }
        moveTo(20, 1);
        show({5});
        for (const char c : std::string("Kestrel Term 0123456789 @#$%&*()+-=[]")) {
            show({program().keys().translateKey(Text(1, c))});
        }
        moveTo(22, 1);
        for (int code = 160; code < 200; ++code) show({code});
        moveTo(23, 1);
        for (int code = 200; code < 256; ++code) {
            if (code != 224) show({code});
        }
        moveTo(25, 1);
        show({18, 154});
        for (const char c : std::string(" reversed LETTERS ")) {
            show({program().keys().translateKey(Text(1, c))});
        }
        show({146});
        moveTo(25, 40);
        screen().setBorder(screen().border());
    }

    void expectGolden(const std::string& name) {
        std::vector<uint32_t> pixels;
        adapter().render(pixels);
        const int width = adapter().renderWidth();
        const int height = adapter().renderHeight();
        const std::string golden =
            std::string(KESTREL_TEST_SOURCE_DIR) + "/tests/display/golden/" + name + ".png";
        if (std::getenv("KESTREL_UPDATE_GOLDEN") != nullptr) {
            ASSERT_TRUE(writePng(golden, pixels, width, height));
            return;
        }
        int w = 0;
        int h = 0;
        std::vector<uint32_t> expected;
        ASSERT_TRUE(readPngPixels(golden, expected, w, h)) << "no golden picture " << golden;
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) differing += expected[i] != pixels[i];
        if (differing != 0) {
            const char* tmp = std::getenv("KESTREL_TEST_TMP");
            const std::filesystem::path dir = tmp != nullptr ? tmp : "/tmp";
            std::filesystem::create_directories(dir);
            writePng((dir / (name + "-actual.png")).string(), pixels, width, height);
        }
        EXPECT_EQ(differing, 0u) << name << ": pixels differ from the golden picture";
    }
};

TEST_F(GoldenScreenTest, EveryColourBothSetsAndReverse) {
    drawTestCard();
    expectGolden("test_card_set1");
    show({142});
    expectGolden("test_card_set0");
}

}  // namespace
}  // namespace kestrel::test
