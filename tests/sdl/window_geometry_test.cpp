// Where the picture lands in windows of every shape.

#include "platform/sdl/window_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrel {

// Checks where fitPicture() puts a picture inside an output and how big pictureAtScale() makes it
// at a given scale. Four shapes, 40 or 80 columns with square pixels or 4:3, run through a table
// of outputs and expected rectangles. The second test then feeds the size from one function into
// the other, which must give the same rectangle back. The stream operator makes a failed
// comparison print the rectangle, and it stands outside the unnamed namespace so that
// argument-dependent lookup can find it from inside gtest.
std::ostream& operator<<(std::ostream& os, const PictureRect& r) {
    return os << "(" << r.x << ", " << r.y << ") " << r.w << "x" << r.h;
}

namespace {

// render() sizes: 40 columns 320x200 plus a 32/24 border, 80 columns twice
// as wide.
constexpr PictureShape kSquare40{384, 248, false, false};
// The first flag halves the width on the screen: 768 pixels take the place of 384.
constexpr PictureShape kSquare80{768, 248, true, false};
// The second flag keeps the width and stretches the height to 4:3, so 248 lines fill 384 * 3 / 4 =
// 288.
constexpr PictureShape kMonitor40{384, 248, false, true};
constexpr PictureShape kMonitor80{768, 248, true, true};

struct FitCase {
    const char* name;
    PictureShape shape;
    int outWidth, outHeight;
    PictureRect expected;
};

TEST(WindowGeometry, FitsTheLargestWholeScaleCentredOnBlack) {
    // For 1920x1080 the width allows 5x and the height only 4x (1080 / 248), so 1536x992 leaves
    // bars of 192 and 44. Below 1x the scale is a fraction: 300 * 248 / 384 rounds down to 193.
    const FitCase cases[] = {
        {"exactly 3x", kSquare40, 1152, 744, {0, 0, 1152, 744}},
        {"a little larger stays 3x, centred", kSquare40, 1200, 800, {24, 28, 1152, 744}},
        {"wide window: bars left and right", kSquare40, 1920, 1080, {192, 44, 1536, 992}},
        {"tall window: bars top and bottom", kSquare40, 800, 1000, {16, 252, 768, 496}},
        {"one pixel short of 2x is 1x", kSquare40, 767, 496, {191, 124, 384, 248}},
        {"smaller than 1x shrinks, shape kept", kSquare40, 300, 200, {0, 3, 300, 193}},
        {"80 columns take the 40-column place", kSquare80, 1152, 744, {0, 0, 1152, 744}},
        {"80 columns in a wide window", kSquare80, 1920, 1080, {192, 44, 1536, 992}},
        {"4:3 at 3x", kMonitor40, 1152, 864, {0, 0, 1152, 864}},
        {"4:3 in a 16:9 window", kMonitor40, 1920, 1080, {384, 108, 1152, 864}},
        {"4:3 with 80 columns", kMonitor80, 1536, 1152, {0, 0, 1536, 1152}},
        {"4:3 smaller than 1x", kMonitor40, 200, 300, {0, 75, 200, 150}},
        {"no output", kSquare40, 0, 0, {}},
        {"no picture", PictureShape{}, 800, 600, {}},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(fitPicture(c.shape, c.outWidth, c.outHeight), c.expected) << c.name;
    }
}

TEST(WindowGeometry, TheFirstSizeIsThePictureAtTheScale) {
    EXPECT_EQ(pictureAtScale(kSquare40, 3), (PictureRect{0, 0, 1152, 744}));
    EXPECT_EQ(pictureAtScale(kSquare80, 3), (PictureRect{0, 0, 1152, 744}));
    EXPECT_EQ(pictureAtScale(kMonitor40, 3), (PictureRect{0, 0, 1152, 864}));
    // A scale of 0 counts as 1.
    EXPECT_EQ(pictureAtScale(kSquare40, 0), (PictureRect{0, 0, 384, 248}));
    // The first size fits itself exactly at every scale.
    for (const PictureShape& shape : {kSquare40, kSquare80, kMonitor40, kMonitor80}) {
        for (int scale = 1; scale <= 6; ++scale) {
            const PictureRect first = pictureAtScale(shape, scale);
            EXPECT_EQ(fitPicture(shape, first.w, first.h), first) << scale;
        }
    }
}

}  // namespace

}  // namespace kestrel
