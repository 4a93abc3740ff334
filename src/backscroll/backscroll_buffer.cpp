#include "backscroll/backscroll_buffer.h"

namespace kestrel {

namespace {

constexpr int kColumns = 40;

}  // namespace

BackscrollBuffer::BackscrollBuffer(TerminalState& state, DirectVideo& directVideo)
    : state_(state), directVideo_(directVideo) {}

void BackscrollBuffer::saveBackscrollLine(int row) {
    if (state_.backscrollEnabled == 0) return;
    directVideo_.saveRect(slot(state_.backscrollNext), row, 1, 1, kColumns);
    state_.backscrollNext = static_cast<int16_t>((state_.backscrollNext + 1) % kLines);
}

void BackscrollBuffer::erase() {
    for (auto& line : lines_) line.fill(0);
    state_.backscrollNext = 0;
}

}  // namespace kestrel
