// The graphics characters line up across cells: box pieces meet their
// neighbours at the cell edges, blocks fill exact eighths, shades and
// hatchings tile without seams, and mirrored pairs face the right way.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "built_font.h"

namespace kestrel::charset_test {
namespace {

// Reads finished glyphs through glyph() and holds them against three kinds of expectation: bit
// patterns along the cell edges, shapes drawn here by filled(), and glyphs derived from other
// glyphs by masking, inverting, mirroring or flipping. Tables of codes drive the parameterised
// suites, and setsOf() turns the set field of a row into the sets to check. The tiling checks rely
// on pixel() wrapping rows and columns at 8, so a step off one edge lands on the opposite edge, as
// in an identical neighbouring cell. The tests share only the font, which is read once and not
// changed, so they can run in any order.
constexpr int kBoth = -1;  // a code that is the same in both sets

// Lets a test use one loop for both kinds of table row: kBoth yields 0 and 1, and another value
// yields just itself.
std::vector<int> setsOf(int set) {
    return set == kBoth ? std::vector<int>{0, 1} : std::vector<int>{set};
}

// The pixels along one edge of a glyph, as a byte with bit 7 first: the top
// row left to right, the bottom row, the left column top to bottom, the
// right column.
enum class Edge { Top, Bottom, Left, Right };

// Walks the eight pixels of one edge and packs them into a byte, so that edges in either direction
// compare with the same mask. A corner pixel belongs to two edges: pixel (0, 0) sets bit 7 of both
// Top and Left.
uint8_t edgeBits(const Glyph& g, Edge edge) {
    uint8_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bool on = false;
        switch (edge) {
            case Edge::Top:
                on = pixel(g, 0, i);
                break;
            case Edge::Bottom:
                on = pixel(g, 7, i);
                break;
            case Edge::Left:
                on = pixel(g, i, 0);
                break;
            case Edge::Right:
                on = pixel(g, i, 7);
                break;
        }
        // Position 0 goes to bit 7, so a line crossing at positions 3 and 4 gives 0x10 | 0x08 =
        // 0x18.
        if (on) bits |= static_cast<uint8_t>(0x80 >> i);
    }
    return bits;
}

// Where the middle lines cross a cell edge: pixels 3 and 4.
constexpr uint8_t kMiddleLine = 0x18;

// All four flags count, because a false one demands an empty edge and does not mean "unchecked".
struct BoxPiece {
    int set;
    int code;
    const char* name;
    bool up, down, left, right;  // the sides the piece leaves the cell by
};

class BoxPieces : public ::testing::TestWithParam<BoxPiece> {};

TEST_P(BoxPieces, MeetTheirNeighboursAtTheMiddleOfEachEdge) {
    const BoxPiece& piece = GetParam();
    for (int set : setsOf(piece.set)) {
        const Glyph g = glyph(set, piece.code);
        // The comparison is exact: a joining side must have pixels 3 and 4 and no others, and a
        // side that does not join must have none. A stray pixel at an edge therefore fails just as
        // a gap does.
        const auto expect = [&](Edge edge, bool joins, const char* side) {
            EXPECT_EQ(edgeBits(g, edge), joins ? kMiddleLine : 0)
                << piece.name << " (set " << set << ") at its " << side << " edge";
        };
        expect(Edge::Top, piece.up, "top");
        expect(Edge::Bottom, piece.down, "bottom");
        expect(Edge::Left, piece.left, "left");
        expect(Edge::Right, piece.right, "right");
    }
}

// The arcs are checked in set 0 only, since set 1 has capital letters at those codes. As an
// example, 0x70 must give 0x18 at the bottom and right edges and 0 at the top and left.
INSTANTIATE_TEST_SUITE_P(
    Lines, BoxPieces,
    ::testing::Values(BoxPiece{kBoth, 0x40, "horizontal", false, false, true, true},
                      BoxPiece{kBoth, 0x5D, "vertical", true, true, false, false},
                      BoxPiece{kBoth, 0x5B, "cross", true, true, true, true},
                      BoxPiece{kBoth, 0x6B, "tee right", true, true, false, true},
                      BoxPiece{kBoth, 0x73, "tee left", true, true, true, false},
                      BoxPiece{kBoth, 0x71, "tee up", true, false, true, true},
                      BoxPiece{kBoth, 0x72, "tee down", false, true, true, true},
                      BoxPiece{kBoth, 0x70, "corner down-right", false, true, false, true},
                      BoxPiece{kBoth, 0x6E, "corner down-left", false, true, true, false},
                      BoxPiece{kBoth, 0x6D, "corner up-right", true, false, false, true},
                      BoxPiece{kBoth, 0x7D, "corner up-left", true, false, true, false},
                      BoxPiece{0, 0x55, "arc down-right", false, true, false, true},
                      BoxPiece{0, 0x49, "arc down-left", false, true, true, false},
                      BoxPiece{0, 0x4A, "arc up-right", true, false, false, true},
                      BoxPiece{0, 0x4B, "arc up-left", true, false, true, false}));

// A glyph made of filled rectangles, rows and columns inclusive.
struct Rect {
    // Values must stay within 0 to 7, because filled() uses the rows as array indexes without
    // wrapping them.
    int top, bottom, left, right;
};

// Builds the expected glyph as the union of the rectangles. For {0, 7, 0, 0} and {7, 7, 0, 7},
// rows 0 to 6 become 0x80 and row 7 becomes 0xFF.
Glyph filled(std::initializer_list<Rect> rects) {
    Glyph g{};
    for (const Rect& r : rects) {
        for (int row = r.top; row <= r.bottom; ++row) {
            for (int col = r.left; col <= r.right; ++col) {
                // OR keeps what earlier rectangles drew, so the two edges of an L shape may
                // overlap in their corner pixel.
                g[row] |= static_cast<uint8_t>(0x80 >> col);
            }
        }
    }
    return g;
}

struct Block {
    int set;
    int code;
    const char* name;
    Glyph shape;
};

class Blocks : public ::testing::TestWithParam<Block> {};

// Compares all eight bytes, so a pixel too many fails as well as a missing one.
TEST_P(Blocks, FillExactlyTheirShareOfTheCell) {
    const Block& block = GetParam();
    for (int set : setsOf(block.set)) {
        EXPECT_EQ(glyph(set, block.code), block.shape) << block.name << " (set " << set << ")";
    }
}

// One eighth of the cell is one pixel; the quadrants are 4x4.
INSTANTIATE_TEST_SUITE_P(
    Eighths, Blocks,
    ::testing::Values(
        Block{kBoth, 0x61, "left half", filled({{0, 7, 0, 3}})},
        Block{kBoth, 0x62, "lower half", filled({{4, 7, 0, 7}})},
        Block{kBoth, 0x63, "upper eighth", filled({{0, 0, 0, 7}})},
        Block{kBoth, 0x64, "lower eighth", filled({{7, 7, 0, 7}})},
        Block{kBoth, 0x65, "left eighth", filled({{0, 7, 0, 0}})},
        Block{kBoth, 0x67, "right eighth", filled({{0, 7, 7, 7}})},
        Block{kBoth, 0x6A, "right quarter", filled({{0, 7, 6, 7}})},
        Block{kBoth, 0x6F, "lower quarter", filled({{6, 7, 0, 7}})},
        Block{kBoth, 0x74, "left quarter", filled({{0, 7, 0, 1}})},
        Block{kBoth, 0x75, "left three eighths", filled({{0, 7, 0, 2}})},
        Block{kBoth, 0x76, "right three eighths", filled({{0, 7, 5, 7}})},
        Block{kBoth, 0x77, "upper quarter", filled({{0, 1, 0, 7}})},
        Block{kBoth, 0x78, "upper three eighths", filled({{0, 2, 0, 7}})},
        Block{kBoth, 0x79, "lower three eighths", filled({{5, 7, 0, 7}})},
        Block{kBoth, 0x6C, "lower right quadrant", filled({{4, 7, 4, 7}})},
        Block{kBoth, 0x7B, "lower left quadrant", filled({{4, 7, 0, 3}})},
        Block{kBoth, 0x7C, "upper right quadrant", filled({{0, 3, 4, 7}})},
        Block{kBoth, 0x7E, "upper left quadrant", filled({{0, 3, 0, 3}})},
        Block{kBoth, 0x7F, "upper left and lower right", filled({{0, 3, 0, 3}, {4, 7, 4, 7}})},
        Block{0, 0x4C, "left and lower edge", filled({{0, 7, 0, 0}, {7, 7, 0, 7}})},
        Block{0, 0x4F, "left and upper edge", filled({{0, 7, 0, 0}, {0, 0, 0, 7}})},
        Block{0, 0x50, "right and upper edge", filled({{0, 7, 7, 7}, {0, 0, 0, 7}})},
        Block{0, 0x7A, "right and lower edge", filled({{0, 7, 7, 7}, {7, 7, 0, 7}})}));

// The one-eighth lines of set 0, in the order of the eighth they stand for.
TEST(EighthLines, VerticalLinesRunFullHeightAndStepLeftToRight) {
    const int codes[] = {0x65, 0x54, 0x47, 0x42, 0x5D, 0x48, 0x59, 0x67};
    // Starts below column 0 so that the first line, at the left edge, passes the order check.
    int previousLeft = -1;
    for (int code : codes) {
        const Glyph g = glyph(0, code);
        // Once every row equals row 0, the search for the left column needs to look at row 0 only.
        for (int row = 1; row < 8; ++row) EXPECT_EQ(g[row], g[0]) << "code " << code;
        // This must stop the test on an empty row: pixel() wraps the column, so the search below
        // would never end.
        ASSERT_NE(g[0], 0) << "code " << code;
        int left = 0;
        while (!pixel(g, 0, left)) ++left;
        EXPECT_GE(left, previousLeft) << "code " << code;
        previousLeft = left;
    }
    // The order check lets neighbours share a starting column, so these pairs are compared
    // separately to show that they are different drawings.
    EXPECT_NE(glyph(0, 0x47), glyph(0, 0x54));
    EXPECT_NE(glyph(0, 0x48), glyph(0, 0x59));
}

TEST(EighthLines, HorizontalLinesRunFullWidthAndStepTopToBottom) {
    const int codes[] = {0x63, 0x45, 0x44, 0x43, 0x40, 0x46, 0x52, 0x64};
    int previousTop = -1;
    for (int code : codes) {
        const Glyph g = glyph(0, code);
        // Stays -1 if no row is set, which the assertion after the loop reports as an empty glyph.
        int top = -1;
        for (int row = 0; row < 8; ++row) {
            // A row is either empty or full, so a line reaches both side edges and joins the same
            // line in the next cell.
            EXPECT_TRUE(g[row] == 0 || g[row] == 0xFF) << "code " << code << " row " << row;
            if (top < 0 && g[row] != 0) top = row;
        }
        ASSERT_GE(top, 0) << "code " << code;
        // Equality is allowed here for the same reason as with the vertical lines: 0x40 fills rows
        // 3 and 4, yet comes fifth.
        EXPECT_GE(top, previousTop) << "code " << code;
        previousTop = top;
    }
    EXPECT_NE(glyph(0, 0x44), glyph(0, 0x45));
    EXPECT_NE(glyph(0, 0x46), glyph(0, 0x52));
}

// Keeps the pixels of g where the mask is set and clears the others; a row of 0xAA under 0xF0
// leaves 0xA0.
Glyph masked(const Glyph& g, const Glyph& mask) {
    Glyph out{};
    for (int row = 0; row < 8; ++row) out[row] = g[row] & mask[row];
    return out;
}

Glyph inverted(const Glyph& g) {
    Glyph out{};
    // The operator ~ works on an int, so the cast brings the result back to one byte: 0xAA becomes
    // 0x55.
    for (int row = 0; row < 8; ++row) out[row] = static_cast<uint8_t>(~g[row]);
    return out;
}

TEST(Shades, CheckerboardAlternatesAcrossCellEdgesToo) {
    const Glyph checker = glyph(0, 0x66);
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            // Wrapping at 8 is the neighbouring cell's first pixel.
            EXPECT_NE(pixel(checker, row, col), pixel(checker, row, col + 1))
                << "row " << row << " col " << col;
            // Row 8 wraps to row 0, so the bottom row is compared with the top row of the cell
            // below.
            EXPECT_NE(pixel(checker, row, col), pixel(checker, row + 1, col))
                << "row " << row << " col " << col;
        }
    }
}

// Cutting the expected half shades out of the full checkerboard fixes which pixels are set, not
// just how many. A half shade with the opposite phase would be just as dense but would show a seam
// beside a full one.
TEST(Shades, HalfShadesAndTheInverseShareTheCheckerboardPhase) {
    const Glyph checker = glyph(0, 0x66);
    for (int set = 0; set < 2; ++set) {
        EXPECT_EQ(glyph(set, 0x5C), masked(checker, filled({{0, 7, 0, 3}}))) << "set " << set;
        EXPECT_EQ(glyph(set, 0x68), masked(checker, filled({{4, 7, 0, 7}}))) << "set " << set;
    }
    EXPECT_EQ(glyph(1, 0x5E), inverted(checker));
}

// A hatching repeats along its stripes (the shift), wrapping into the next
// cell, and is not a plain fill or a checkerboard.
void expectHatching(const Glyph& g, int colShift, const char* name) {
    // With a shift of +1, pixel (7, 7) is compared with (8, 8), which wraps to (0, 0), so the
    // stripes must also continue into the diagonal neighbour.
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            EXPECT_EQ(pixel(g, row, col), pixel(g, row + 1, col + colShift))
                << name << " row " << row << " col " << col;
        }
    }
    // A plain fill and a checkerboard pass the first loop for either shift, because they repeat
    // along both diagonals. One mismatch along the other diagonal is enough to rule them out.
    bool repeatsTheOtherWay = true;
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            // The column can become -1 or 8 here; the mask in pixel() turns these into 7 and 0.
            if (pixel(g, row, col) != pixel(g, row + 1, col - colShift)) repeatsTheOtherWay = false;
        }
    }
    EXPECT_FALSE(repeatsTheOtherWay) << name << " is not a one-way hatching";
}

TEST(Shades, HatchingsRunUnbrokenAlongTheirDiagonal) {
    expectHatching(glyph(1, 0x5F), +1, "upper left to lower right");
    expectHatching(glyph(1, 0x69), -1, "upper right to lower left");
}

TEST(Diagonals, RunCornerToCornerAndCrossInTheMiddle) {
    const Glyph down = glyph(0, 0x4D);  // upper left to lower right
    const Glyph up = glyph(0, 0x4E);    // upper right to lower left
    EXPECT_TRUE(pixel(down, 0, 0) && pixel(down, 7, 7));
    EXPECT_FALSE(pixel(down, 0, 7) || pixel(down, 7, 0));
    EXPECT_TRUE(pixel(up, 0, 7) && pixel(up, 7, 0));
    EXPECT_FALSE(pixel(up, 0, 0) || pixel(up, 7, 7));
    Glyph both{};
    // The crossed glyph must be exactly the union of the two diagonals, so changing either one
    // means changing 0x56 too.
    for (int row = 0; row < 8; ++row) both[row] = down[row] | up[row];
    EXPECT_EQ(glyph(0, 0x56), both);
}

// Moves column col to 7 - col in each row, so 0xF0 becomes 0x0F.
Glyph mirrored(const Glyph& g) {
    Glyph out{};
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            if (pixel(g, row, col)) out[row] |= static_cast<uint8_t>(0x80 >> (7 - col));
        }
    }
    return out;
}

// Reverses the order of the rows and leaves each byte as it is.
Glyph flipped(const Glyph& g) {
    Glyph out{};
    for (int row = 0; row < 8; ++row) out[row] = g[7 - row];
    return out;
}

// Each pair is listed in one direction only, since mirroring or flipping twice gives back the same
// glyph.
struct Pair {
    int set;
    int code;
    int twin;
    bool mirror;  // left-right; otherwise top-bottom
    const char* name;
};

class MirroredPairs : public ::testing::TestWithParam<Pair> {};

TEST_P(MirroredPairs, FaceOppositeWays) {
    const Pair& pair = GetParam();
    for (int set : setsOf(pair.set)) {
        const Glyph g = glyph(set, pair.code);
        // Only the first glyph is transformed; the twin is compared as it stands in the font, in
        // the same set.
        EXPECT_EQ(pair.mirror ? mirrored(g) : flipped(g), glyph(set, pair.twin))
            << pair.name << " (set " << set << ")";
    }
}

// Several pairs link up, so that one drawing settles a whole group: 0x70 mirrors to 0x6E and flips
// to 0x6D, which mirrors to 0x7D. Codes 0x5F and 0x69 appear twice because they are triangles in
// set 0 and hatchings in set 1.
INSTANTIATE_TEST_SUITE_P(
    Graphics, MirroredPairs,
    ::testing::Values(
        Pair{kBoth, 0x6B, 0x73, true, "tees right and left"},
        Pair{kBoth, 0x71, 0x72, false, "tees up and down"},
        Pair{kBoth, 0x70, 0x6E, true, "upper corners"},
        Pair{kBoth, 0x6D, 0x7D, true, "lower corners"},
        Pair{kBoth, 0x70, 0x6D, false, "left corners"},
        Pair{kBoth, 0x7E, 0x7C, true, "upper quadrants"},
        Pair{kBoth, 0x7B, 0x6C, true, "lower quadrants"},
        Pair{kBoth, 0x75, 0x76, true, "three-eighth blocks"},
        Pair{kBoth, 0x28, 0x29, true, "parentheses"},
        Pair{kBoth, 0x3C, 0x3E, true, "less and greater"}, Pair{0, 0x55, 0x49, true, "lower arcs"},
        Pair{0, 0x4A, 0x4B, true, "upper arcs"}, Pair{0, 0x55, 0x4A, false, "right arcs"},
        Pair{0, 0x4D, 0x4E, true, "diagonals"}, Pair{0, 0x5F, 0x69, true, "triangles"},
        Pair{0, 0x4F, 0x50, true, "upper edge corners"},
        Pair{0, 0x4C, 0x7A, true, "lower edge corners"},
        Pair{0, 0x4F, 0x4C, false, "left edge corners"},
        Pair{0, 0x54, 0x59, true, "second and seventh vertical eighths"},
        Pair{0, 0x47, 0x48, true, "third and sixth vertical eighths"},
        Pair{0, 0x45, 0x52, false, "second and seventh horizontal eighths"},
        Pair{0, 0x44, 0x46, false, "third and sixth horizontal eighths"},
        Pair{1, 0x5F, 0x69, true, "hatchings"}));

}  // namespace
}  // namespace kestrel::charset_test
