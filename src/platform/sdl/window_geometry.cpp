/*
 * Computes the picture's rectangle from its source shape, in whole multiples where possible. Both
 * public functions start from the 40-column base width, so the two text modes share one rectangle;
 * fitPicture() picks the scale, and pictureAtScale() turns it into a size.
 */
#include "platform/sdl/window_geometry.h"

#include <algorithm>

namespace kestrel {

namespace {

// The picture's size at scale 1 in 40-column pixels.
int baseWidth(const PictureShape& shape) {
    return shape.eightyColumns ? shape.sourceWidth / 2 : shape.sourceWidth;
}

int baseHeight(const PictureShape& shape) {
    return shape.aspect43 ? baseWidth(shape) * 3 / 4 : shape.sourceHeight;
}

PictureRect centred(int w, int h, int outWidth, int outHeight) {
    return PictureRect{(outWidth - w) / 2, (outHeight - h) / 2, w, h};
}

}  // namespace

PictureRect pictureAtScale(const PictureShape& shape, int scale) {
    scale = std::max(scale, 1);
    const int w = baseWidth(shape) * scale;
    const int h = shape.aspect43 ? w * 3 / 4 : shape.sourceHeight * scale;
    return PictureRect{0, 0, w, h};
}

PictureRect fitPicture(const PictureShape& shape, int outWidth, int outHeight) {
    const int bw = baseWidth(shape);
    const int bh = baseHeight(shape);
    if (bw <= 0 || bh <= 0 || outWidth <= 0 || outHeight <= 0) return PictureRect{};
    // The tighter direction decides: a 320x200 picture in 1000x700 gets scale 3, so 960x600 at
    // (20, 50).
    const int scale = std::min(outWidth / bw, outHeight / bh);
    if (scale >= 1) {
        const PictureRect r = pictureAtScale(shape, scale);
        return centred(r.w, r.h, outWidth, outHeight);
    }
    // Smaller than the picture itself: shrink it, shape kept.
    int w = outWidth;
    // Tries the full width first, then the full height if that is too tall: 320x200 in 200x200
    // becomes 200x125.
    int h = static_cast<int>(static_cast<long long>(w) * bh / bw);
    if (h > outHeight) {
        h = outHeight;
        w = static_cast<int>(static_cast<long long>(h) * bw / bh);
    }
    return centred(std::max(w, 1), std::max(h, 1), outWidth, outHeight);
}

}  // namespace kestrel
