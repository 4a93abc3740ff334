#pragma once
// Which rows of the window's frame changed since the frame last shown, so
// that only those are scaled and sent to the display. Each row is known by
// a 64-bit hash of its pixels: a copy of the last frame would cost as much
// memory as the frame itself (372 KB at 40 columns, twice that at 80). A
// change within one 64-bit word of a row always shows; any other change is
// missed once in 2^64.

#include <cstdint>
#include <vector>

#include "platform/sdl/picture_scaling.h"

namespace kestrel {

class ChangedRows {
  public:
    struct Change {
        RowSpan rows;        // from the first row that differs to the last
        bool whole = false;  // a frame of another size, or the first one
    };

    // Takes `frame` (width x height pixels) as the one now shown and says
    // how it differs from the last.
    Change update(const std::vector<uint32_t>& frame, int width, int height);
    // The next frame counts as new throughout.
    void forget();

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint64_t> hashes_;
};

}  // namespace kestrel
