/*
 * Turns port settings into driver calls: a parity text becomes a code, a framing its parts, and a
 * refused full speed gives way to another rate. The driver ignores speed and framing while the
 * port is closed, so open comes first.
 */
#include "serial/port_operations.h"

namespace kestrel {

namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

PortOperations::PortOperations(UartDriver& uart, Dos& dos) : uart_(uart), dos_(dos) {}

void PortOperations::open(int16_t port, uint16_t receiveSize, uint16_t transmitSize,
                          int16_t& status) {
    // The sizes are unsigned: rings of 32 KB and more lend their full size.
    const int32_t lent_bytes = int32_t{receiveSize} + int32_t{transmitSize} + kRingBlockSlack_bytes;
    // Must come before comOpen, which allocates both rings from DOS: rings of 1024 and 1024 lend
    // 2112 bytes.
    dos_.resizeHeap(-lent_bytes);
    uart_.comOpen(port, receiveSize, transmitSize, status);
}

void PortOperations::close() {
    uart_.comClose();
    // Only after comClose has freed the ring blocks can their room come back.
    dos_.resizeHeap(kHeapRegrow_bytes);
}

int16_t PortOperations::parityCode(const Text& parityText) {
    const char letter = parityText.empty() ? '\0' : upper(parityText[0]);
    if (letter == 'S') return kParitySpace;
    if (letter == 'M') return kParityMark;
    if (letter == 'E') return kParityEven;
    if (letter == 'O') return kParityOdd;
    return kParityNone;
}

void PortOperations::setLineParameters(const Text& parityText, int16_t dataBits, int16_t stopBits) {
    uart_.comSetFraming(parityCode(parityText), dataBits, stopBits);
}

bool PortOperations::setSpeed(Speed& speed, Speed fallback) {
    uart_.comSetBaud(speed.bps());
    // Read at once: the next comSetBaud on the open port clears the refusal.
    if (!uart_.fullSpeedRefused()) return true;
    speed = fallback;
    uart_.comSetBaud(speed.bps());
    return false;
}

void PortOperations::setFraming(Framing framing) {
    const FramingParts& parts = framingParts(framing);
    setLineParameters(Text(1, parts.parity), parts.dataBits, parts.stopBits);
}

}  // namespace kestrel
