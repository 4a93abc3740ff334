/*
 * Scales a picture by repeating or skipping pixels: columns come from a table built once, rows are
 * computed on demand, and pictureRows() turns changed source rows into the picture rows showing
 * them.
 */
#include "platform/sdl/picture_scaling.h"

#include <algorithm>

namespace kestrel {

PictureScaling::PictureScaling(int sourceWidth, int sourceHeight, int width, int height)
    : sourceWidth_(std::max(sourceWidth, 0)),
      sourceHeight_(std::max(sourceHeight, 0)),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      columns_(static_cast<std::size_t>(width_)) {
    for (int x = 0; x < width_; ++x) {
        // Rounds down; a zero width never reaches this division.
        columns_[static_cast<std::size_t>(x)] =
            static_cast<int>(int64_t{x} * sourceWidth_ / width_);
    }
}

bool PictureScaling::sameAs(int sourceWidth, int sourceHeight, int width, int height) const {
    return sourceWidth == sourceWidth_ && sourceHeight == sourceHeight_ && width == width_ &&
           height == height_;
}

// Needs a picture height above 0, since it divides by it.
int PictureScaling::sourceRow(int y) const {
    return static_cast<int>(int64_t{y} * sourceHeight_ / height_);
}

RowSpan PictureScaling::pictureRows(RowSpan rows) const {
    if (sourceHeight_ <= 0 || rows.empty()) return RowSpan{};
    // The first picture row at or past source row r: y * sourceHeight >=
    // r * height, rounded up.
    auto firstShowing = [this](int r) {
        r = std::clamp(r, 0, sourceHeight_);
        return static_cast<int>((int64_t{r} * height_ + sourceHeight_ - 1) / sourceHeight_);
    };
    // Ends are exclusive: scaling 200 rows to 500, {1, 2} becomes {3, 5}, and sourceRow() takes 3
    // and 4 back to 1.
    return RowSpan{firstShowing(rows.first), firstShowing(rows.end)};
}

}  // namespace kestrel
