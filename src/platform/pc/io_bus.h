#pragma once
// The PC's I/O bus: ports 0000h-03FFh (the ISA decode range) mapped to the
// devices that answer there. A port nobody answers reads FFh (the floating
// data bus) and swallows writes, as on a PC without that card.

#include <array>
#include <cstdint>

namespace kestrel {

class IoDevice {
  public:
    virtual ~IoDevice() = default;
    // `port` is the full port address, so one device can serve a range.
    virtual uint8_t readPort(uint16_t port) = 0;
    virtual void writePort(uint16_t port, uint8_t value) = 0;
};

class IoBus {
  public:
    static constexpr uint16_t kPortCount = 0x400;
    static constexpr uint8_t kFloatingBus = 0xFF;

    // Maps `count` ports from `first` to `device` (null unmaps them).
    void map(uint16_t first, uint16_t count, IoDevice* device);
    void unmap(uint16_t first, uint16_t count) { map(first, count, nullptr); }

    uint8_t read(uint16_t port);
    void write(uint16_t port, uint8_t value);

  private:
    std::array<IoDevice*, kPortCount> devices_{};
};

}  // namespace kestrel
