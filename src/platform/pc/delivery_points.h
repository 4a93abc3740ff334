#pragma once
// What a device or a platform service needs of the machine around it: a
// delivery point (service timers and backends, deliver pending interrupts,
// and wait when the machine keeps finding nothing to do), and a way to say
// that something happened so the machine does not wait.

#include <cstdint>

namespace kestrel {

class DeliveryPoints {
  public:
    virtual ~DeliveryPoints() = default;
    // `idle` marks a point that found nothing to do (an empty keyboard poll,
    // a clock read, Cpu::idle, a port read that moved nothing); a few of
    // those in a row make the machine wait for its next event.
    virtual void deliveryPoint(bool idle) = 0;
    // A key was returned, a byte moved, an interrupt was delivered.
    virtual void noteActivity() = 0;
    // The end of a pass of the program's wait loop (see DosClock::passAwaits).
    virtual void passAwaits(int32_t timeOfDay_cs) { (void)timeOfDay_cs; }
};

}  // namespace kestrel
