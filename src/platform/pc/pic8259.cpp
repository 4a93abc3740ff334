/*
 * Chooses the interrupt to grant from three bytes: line levels, mask and lines in service. Devices
 * set the levels, acknowledge turns the winning request into a vector and an in-service bit, and
 * an EOI clears that bit, which lets equal and lower lines through again.
 */
#include "platform/pc/pic8259.h"

namespace kestrel {

uint8_t Pic8259::readPort(uint16_t port) {
    if (port == pic::kMaskPort) return imr_;
    return readIsr_ ? isr_ : irr_;
}

void Pic8259::writePort(uint16_t port, uint8_t value) {
    if (port == pic::kMaskPort) {
        imr_ = value;
        return;
    }
    if ((value & pic::kIcw1) != 0) return;  // re-initialisation is not modelled
    if ((value & pic::kOcw3) != 0) {
        if (value == pic::kOcw3ReadIrr) readIsr_ = false;
        if (value == pic::kOcw3ReadIsr) readIsr_ = true;
        return;
    }
    if (value == pic::kOcw2NonSpecificEoi) {
        endOfInterrupt();
    } else if ((value & 0xF8) == pic::kOcw2SpecificEoi) {
        isr_ = static_cast<uint8_t>(isr_ & ~(1u << (value & 7)));
    }
}

void Pic8259::setLine(int irq, bool high) {
    const auto bit = static_cast<uint8_t>(1u << (irq & 7));
    irr_ = high ? static_cast<uint8_t>(irr_ | bit) : static_cast<uint8_t>(irr_ & ~bit);
}

std::optional<int> Pic8259::pendingIrq() const {
    const uint8_t candidates = static_cast<uint8_t>(irr_ & ~imr_);
    for (int irq = 0; irq < 8; ++irq) {
        const auto bit = static_cast<uint8_t>(1u << irq);
        // Testing the in-service bit before the request gives the nesting: with IRQ 4 in service,
        // IRQ 3 is still granted, but another IRQ 4 or an IRQ 5 is held back.
        if ((isr_ & bit) != 0) return std::nullopt;  // an equal or higher one is in service
        if ((candidates & bit) != 0) return irq;
    }
    return std::nullopt;
}

std::optional<uint8_t> Pic8259::acknowledge() {
    const std::optional<int> irq = pendingIrq();
    if (!irq) return std::nullopt;
    // The request bit stays, since it follows the line: a device that still holds its line high
    // after the EOI is granted again.
    isr_ = static_cast<uint8_t>(isr_ | (1u << *irq));
    return static_cast<uint8_t>(pic::kVectorBase + *irq);
}

void Pic8259::endOfInterrupt() {
    for (int irq = 0; irq < 8; ++irq) {
        const auto bit = static_cast<uint8_t>(1u << irq);
        if ((isr_ & bit) != 0) {
            isr_ = static_cast<uint8_t>(isr_ & ~bit);
            return;
        }
    }
}

}  // namespace kestrel
