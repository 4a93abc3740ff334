#pragma once
// Nearest-neighbour scaling of render()'s pixels to the size they are shown
// at: picture column x shows source column x * sourceWidth / width, picture
// row y source row y * sourceHeight / height. The mapping is the same
// for every update, so rows drawn alone match the picture drawn whole, on
// the window and in the screenshot at the window's size.

#include <cstdint>
#include <vector>

namespace kestrel {

// A run of rows, [first, end); empty when they are equal.
struct RowSpan {
    int first = 0;
    int end = 0;
    bool empty() const { return first >= end; }
    friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

class PictureScaling {
  public:
    PictureScaling() = default;
    PictureScaling(int sourceWidth, int sourceHeight, int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool sameAs(int sourceWidth, int sourceHeight, int width, int height) const;

    // The source row that picture row `y` shows.
    int sourceRow(int y) const;
    // The picture rows that show source rows `rows`.
    RowSpan pictureRows(RowSpan rows) const;

    // Picture row `y` of `source` (sourceWidth x sourceHeight pixels) into
    // `out` (width() pixels), each pixel through `convert`.
    template <typename Convert>
    void scaleRow(const uint32_t* source, int y, uint32_t* out, Convert convert) const {
        const uint32_t* in = source + static_cast<std::ptrdiff_t>(sourceRow(y)) *
                                          static_cast<std::ptrdiff_t>(sourceWidth_);
        for (int x = 0; x < width_; ++x)
            out[x] = convert(in[columns_[static_cast<std::size_t>(x)]]);
    }

  private:
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::vector<int> columns_;  // the source column of each picture column
};

}  // namespace kestrel
