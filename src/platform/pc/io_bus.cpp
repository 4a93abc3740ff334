/*
 * Routes port accesses through a table of one device pointer per port, where a later mapping
 * replaces an earlier one.
 */
#include "platform/pc/io_bus.h"

namespace kestrel {

void IoBus::map(uint16_t first, uint16_t count, IoDevice* device) {
    // The 32-bit counter cannot wrap, so a range running past 3FFh ends there.
    for (uint32_t port = first; port < static_cast<uint32_t>(first) + count && port < kPortCount;
         ++port) {
        devices_[port] = device;
    }
}

uint8_t IoBus::read(uint16_t port) {
    IoDevice* device = port < kPortCount ? devices_[port] : nullptr;
    return device != nullptr ? device->readPort(port) : kFloatingBus;
}

void IoBus::write(uint16_t port, uint8_t value) {
    IoDevice* device = port < kPortCount ? devices_[port] : nullptr;
    if (device != nullptr) device->writePort(port, value);
}

}  // namespace kestrel
