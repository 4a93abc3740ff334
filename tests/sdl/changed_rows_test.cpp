// Which rows of the window's frame are drawn again: the rows that differ
// from the frame last shown, all of them for a new size or after forget().

#include "platform/sdl/changed_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kestrel {
namespace {

constexpr int kWidth = 384;
constexpr int kHeight = 248;

// Multiplying by an odd constant modulo 2^32 maps different indexes to different values, so no two
// pixels of a frame are equal. Swapping two neighbours is therefore sure to change the row.
std::vector<uint32_t> frame(int width = kWidth, int height = kHeight) {
    std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint32_t>(i * 2654435761u);
    return pixels;
}

// Flips the lowest bit, the smallest change a pixel can have; a second call on the same pixel
// would undo it. The row stride is kWidth, so this suits only frames of the default width.
void touch(std::vector<uint32_t>& pixels, int x, int y) {
    pixels[static_cast<std::size_t>(y) * kWidth + x] ^= 0x000001;
}

TEST(ChangedRows, GivesTheRunFromTheFirstToTheLastRowThatDiffers) {
    const struct {
        const char* name;
        std::function<void(std::vector<uint32_t>&)> change;
        // Half open: the first differing row and one past the last. Touching rows 30 and 200 gives
        // 30 to 201, with the unchanged rows between included.
        RowSpan expected;
    } cases[] = {
        {"nothing", [](std::vector<uint32_t>&) {}, RowSpan{}},
        {"one bit of the first pixel", [](auto& p) { touch(p, 0, 0); }, RowSpan{0, 1}},
        {"the last pixel", [](auto& p) { touch(p, kWidth - 1, kHeight - 1); },
         RowSpan{kHeight - 1, kHeight}},
        {"a cell's eight rows",
         [](auto& p) {
             for (int y = 100; y < 108; ++y) touch(p, 200, y);
         },
         RowSpan{100, 108}},
        {"two rows far apart",
         [](auto& p) {
             touch(p, 5, 30);
             touch(p, 300, 200);
         },
         RowSpan{30, 201}},
        {"two pixels of one row swapped",
         [](auto& p) { std::swap(p[50 * kWidth + 10], p[50 * kWidth + 11]); }, RowSpan{50, 51}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChangedRows rows;
        std::vector<uint32_t> pixels = frame();
        // The first update has nothing to compare with and sets the baseline; without it the next
        // one would be whole too.
        ASSERT_TRUE(rows.update(pixels, kWidth, kHeight).whole);
        c.change(pixels);
        // The same vector was edited in place, so the difference shows only against what
        // ChangedRows itself kept from the first call.
        const ChangedRows::Change change = rows.update(pixels, kWidth, kHeight);
        EXPECT_FALSE(change.whole);
        EXPECT_EQ(change.rows, c.expected);
        // The changed frame is now the one shown.
        EXPECT_TRUE(rows.update(pixels, kWidth, kHeight).rows.empty());
    }
}

TEST(ChangedRows, AFrameOfAnotherSizeOrAfterForgetIsWhole) {
    // One object serves all the steps, so each is judged against the frame of the step before and
    // their order matters.
    ChangedRows rows;
    const std::vector<uint32_t> forty = frame();
    const std::vector<uint32_t> eighty = frame(kWidth * 2, kHeight);
    const struct {
        const char* name;
        const std::vector<uint32_t>* pixels;
        int width;
        bool forgetFirst;
    } steps[] = {
        {"the first frame", &forty, kWidth, false},
        {"80 columns", &eighty, kWidth * 2, false},
        {"40 columns again", &forty, kWidth, false},
        {"the same after forget()", &forty, kWidth, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The last step repeats the previous pixels and size, so only forget() can make its frame
        // whole.
        if (step.forgetFirst) rows.forget();
        const ChangedRows::Change change = rows.update(*step.pixels, step.width, kHeight);
        EXPECT_TRUE(change.whole);
        EXPECT_EQ(change.rows, (RowSpan{0, kHeight}));
    }
}

}  // namespace
}  // namespace kestrel
