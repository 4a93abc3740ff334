/*
 * Queues written bytes in a deque and hands them back in the same order; read() returns 0 when the
 * queue is empty and never waits.
 */
#include "platform/line/device/loopback_line.h"

namespace kestrel {

std::size_t LoopbackLine::read(uint8_t* buffer, std::size_t max) {
    std::size_t n = 0;
    while (n < max && !bytes_.empty()) {
        buffer[n++] = bytes_.front();
        bytes_.pop_front();
    }
    return n;
}

void LoopbackLine::write(const uint8_t* data, std::size_t count) {
    bytes_.insert(bytes_.end(), data, data + count);
}

std::unique_ptr<SerialLine> makeLoopbackLine() {
    return std::make_unique<LoopbackLine>();
}

}  // namespace kestrel
