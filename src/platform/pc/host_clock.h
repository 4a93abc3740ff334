#pragma once
// The clock every device of the emulated PC runs on: the host's real time, or
// a virtual clock that tests advance at will.

#include <cstdint>

namespace kestrel {

class HostClock {
public:
    virtual ~HostClock() = default;
    // Microseconds on a steady scale.
    virtual int64_t now_us() = 0;
    // Local time of day at now_us(), in microseconds since midnight.
    virtual int64_t timeOfDay_us() = 0;
    // True for a virtual clock: idle waits advance it instead of sleeping.
    virtual bool isVirtual() const = 0;
    // Virtual clocks only: move time forward.
    virtual void advance_us(int64_t delta) { (void)delta; }
};

}  // namespace kestrel
