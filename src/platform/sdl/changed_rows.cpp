#include "platform/sdl/changed_rows.h"

#include <functional>
#include <string_view>

namespace kestrel {

ChangedRows::Change ChangedRows::update(const std::vector<uint32_t>& frame, int width, int height) {
    Change change;
    change.whole = width != width_ || height != height_ || hashes_.empty();
    width_ = width;
    height_ = height;
    hashes_.resize(static_cast<std::size_t>(height));
    const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(uint32_t);
    int first = height;
    int end = 0;
    for (int y = 0; y < height; ++y) {
        const std::string_view row(
            reinterpret_cast<const char*>(frame.data() + static_cast<std::size_t>(y) * width),
            rowBytes);
        const uint64_t hash = std::hash<std::string_view>{}(row);
        uint64_t& shown = hashes_[static_cast<std::size_t>(y)];
        if (hash != shown || change.whole) {
            if (first == height) first = y;
            end = y + 1;
        }
        shown = hash;
    }
    change.rows = first < end ? RowSpan{first, end} : RowSpan{};
    return change;
}

void ChangedRows::forget() {
    hashes_.clear();
}

}  // namespace kestrel
