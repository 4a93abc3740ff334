/*
 * Computes the colour of a palette entry from its index, and finds the entry for a colour by
 * measuring the distance to each one from 16 to 255.
 */
#include "platform/tty/colour256.h"

#include <array>
#include <cstddef>

namespace kestrel {

namespace {

constexpr int kCubeFirst = 16;
constexpr int kGreyFirst = 232;
constexpr int kLast = 255;
constexpr std::array<uint8_t, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

int distance(Rgb a, Rgb b) {
    const int dr = a.r - b.r;
    const int dg = a.g - b.g;
    const int db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

}  // namespace

Rgb xterm256Colour(int index) {
    if (index >= kGreyFirst) {
        // Greys run from 8 at index 232 to 238 at index 255.
        const auto level = static_cast<uint8_t>(8 + 10 * (index - kGreyFirst));
        return Rgb{level, level, level};
    }
    // The offset is a three-digit base-6 number, red first: index 110 gives 94, digits 2, 3, 4, so
    // 135, 175, 215.
    const int cube = index - kCubeFirst;
    return Rgb{kCubeLevels[static_cast<std::size_t>(cube / 36)],
               kCubeLevels[static_cast<std::size_t>((cube / 6) % 6)],
               kCubeLevels[static_cast<std::size_t>(cube % 6)]};
}

int nearestXterm256(Rgb colour) {
    int best = kCubeFirst;
    int bestDistance = distance(colour, xterm256Colour(best));
    for (int index = kCubeFirst + 1; index <= kLast; ++index) {
        const int d = distance(colour, xterm256Colour(index));
        if (d < bestDistance) {
            best = index;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace kestrel
