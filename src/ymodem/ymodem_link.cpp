#include "ymodem/ymodem_link.h"

#include <optional>

#include "xmodem/xmodem_codes.h"

namespace kestrel {

using xmodem::kCan;

void YmodemLink::reset() {
    end_ = End::None;
    cans_ = 0;
}

Text YmodemLink::cancelBytes() {
    return Text(5, static_cast<char>(kCan)) + Text(5, '\b');
}

Text YmodemLink::endMessage() const {
    switch (end_) {
        case End::Console:
            return "** Abort at console **";
        case End::Carrier:
            return "** Carrier lost **";
        case End::Remote:
            return "** Abort by remote **";
        case End::None:
            break;
    }
    return {};
}

int YmodemLink::readByte(Centiseconds limit, bool countCans) {
    // A byte already in the receive ring is taken before anything else: the
    // clock, keyboard and carrier checks only tell the machine that nothing is
    // happening, and three of them in a row let it sleep to the next clock
    // tick with the rest of a block waiting in the ring.
    // Each pass that finds no byte ends by saying when the limit runs out,
    // so the machine may sleep (or move its clock) until then.
    std::optional<Centiseconds> since;
    for (;;) {
        if (const std::optional<uint8_t> byte = uart_.comReadByte()) {
            const uint8_t value = *byte;
            if (countCans && value == kCan) {
                if (++cans_ >= 2) {
                    end_ = End::Remote;
                    return -1;
                }
                continue;
            }
            cans_ = 0;
            return value;
        }
        if (!since) {
            since = clock_.now();
        } else if (!clock_.within(*since, limit)) {
            return -1;
        }
        if (window_.escPressed()) {
            end_ = End::Console;
            return -1;
        }
        if (uart_.comCarrier() == 0) {
            end_ = End::Carrier;
            return -1;
        }
        clock_.endPass();
    }
}

}  // namespace kestrel
