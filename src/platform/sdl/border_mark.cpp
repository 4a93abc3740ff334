#include "platform/sdl/border_mark.h"

namespace kestrel {

void drawCaptureMark(std::vector<uint32_t>& pixels, int width) {
    // A round dot: the square's corners are left out.
    const int last = kMarkSize - 1;
    for (int y = 0; y < kMarkSize; ++y) {
        for (int x = 0; x < kMarkSize; ++x) {
            const bool corner = (x == 0 || x == last) && (y == 0 || y == last);
            if (corner) continue;
            const auto i = static_cast<std::size_t>((kMarkTop + y) * width + kMarkLeft + x);
            if (i < pixels.size()) pixels[i] = kMarkColour;
        }
    }
}

}  // namespace kestrel
