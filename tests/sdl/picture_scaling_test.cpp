// The window's nearest-neighbour mapping: which source pixel each picture
// pixel shows, and which picture rows a run of changed source rows covers,
// for the shapes the window takes (whole scales, the 80-column screen in
// the 40-column place, the 4:3 picture's spread rows, a shrunk picture).

#include "platform/sdl/picture_scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kestrel {
namespace {

struct Shape {
    const char* name;
    int sourceWidth, sourceHeight, width, height;
};

constexpr Shape kShapes[] = {
    {"40 columns at 3x", 384, 248, 1152, 744},
    {"80 columns in the 40-column place", 768, 248, 1152, 744},
    {"4:3 at 2x, rows spread", 384, 248, 768, 576},
    {"80 columns at 4:3", 768, 248, 1152, 864},
    {"shrunk below 1x", 384, 248, 300, 193},
};

TEST(PictureScaling, PictureRowsAreExactlyThoseShowingTheChangedSourceRows) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const PictureScaling scaling(shape.sourceWidth, shape.sourceHeight, shape.width,
                                     shape.height);
        for (int first = 0; first < shape.sourceHeight; ++first) {
            for (const int length : {1, 2, 7, shape.sourceHeight}) {
                const int end = std::min(first + length, shape.sourceHeight);
                const RowSpan rows = scaling.pictureRows(RowSpan{first, end});
                // Every picture row inside shows a changed row, every one
                // outside an unchanged row.
                int wrongRow = -1;
                for (int y = 0; y < shape.height && wrongRow < 0; ++y) {
                    const int source = scaling.sourceRow(y);
                    const bool shows = source >= first && source < end;
                    if (shows != (y >= rows.first && y < rows.end)) wrongRow = y;
                }
                ASSERT_EQ(wrongRow, -1) << "source rows " << first << ".." << end;
            }
        }
        EXPECT_EQ(scaling.pictureRows(RowSpan{0, shape.sourceHeight}), (RowSpan{0, shape.height}));
        EXPECT_TRUE(scaling.pictureRows(RowSpan{5, 5}).empty());
    }
}

TEST(PictureScaling, EachPictureRowShowsItsNearestSourcePixels) {
    const struct {
        const char* name;
        Shape shape;
        int y;
        int expectedSourceRow;
        std::vector<int> expectedColumns;  // of picture columns 0, 1, 2, ...
        int expectedLastColumn;
    } cases[] = {
        {"3x: blocks of three", kShapes[0], 5, 1, {0, 0, 0, 1, 1, 1, 2}, 383},
        {"80 columns: two source columns in three",
         kShapes[1],
         744 - 1,
         247,
         {0, 0, 1, 2, 2, 3},
         767},
        {"4:3: 248 rows over 576", kShapes[2], 7, 3, {0, 0, 1, 1, 2}, 383},
        {"shrunk: columns skipped", kShapes[4], 192, 246, {0, 1, 2, 3, 5, 6}, 382},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Shape& s = c.shape;
        const PictureScaling scaling(s.sourceWidth, s.sourceHeight, s.width, s.height);
        // Source pixels numbered by position, so each output names its source.
        std::vector<uint32_t> source(static_cast<std::size_t>(s.sourceWidth) * s.sourceHeight);
        for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint32_t>(i);
        std::vector<uint32_t> row(static_cast<std::size_t>(s.width));
        scaling.scaleRow(source.data(), c.y, row.data(),
                         [](uint32_t p) { return p | 0x80000000u; });
        for (std::size_t x = 0; x < c.expectedColumns.size(); ++x) {
            const auto expected =
                static_cast<uint32_t>(c.expectedSourceRow * s.sourceWidth + c.expectedColumns[x]) |
                0x80000000u;
            EXPECT_EQ(row[x], expected) << "column " << x;
        }
        EXPECT_EQ(
            row.back() & 0x7FFFFFFFu,
            static_cast<uint32_t>(c.expectedSourceRow * s.sourceWidth + c.expectedLastColumn));
    }
}

}  // namespace
}  // namespace kestrel
