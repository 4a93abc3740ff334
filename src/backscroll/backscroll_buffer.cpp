#include "backscroll/backscroll_buffer.h"

namespace kestrel {

BackscrollBuffer::BackscrollBuffer(TerminalState& state, DirectVideo& directVideo)
    : state_(state), directVideo_(directVideo) {}
void BackscrollBuffer::saveBackscrollLine() {}
void BackscrollBuffer::erase() {}

}  // namespace kestrel
