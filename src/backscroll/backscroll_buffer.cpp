/*
 * Keeps recent screen rows in a ring: next_ marks the slot to fill, and after slot 399 it wraps to
 * 0, overwriting the oldest line.
 */
#include "backscroll/backscroll_buffer.h"

namespace kestrel {

namespace {

constexpr int kColumns = 40;

}  // namespace

BackscrollBuffer::BackscrollBuffer(DirectVideo& directVideo) : directVideo_(directVideo) {}

void BackscrollBuffer::saveBackscrollLine(int row) {
    if (!enabled_) return;
    directVideo_.saveRect(slot(next_), row, 1, 1, kColumns);
    next_ = (next_ + 1) % kLines;
}

void BackscrollBuffer::erase() {
    for (auto& line : lines_) line.fill(0);
    next_ = 0;
}

}  // namespace kestrel
