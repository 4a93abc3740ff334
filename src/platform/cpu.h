#pragma once
// The processor as the driver sees it: port I/O, the interrupt flag, and a
// way to give a C++ handler an address that an interrupt vector can hold.
//
// Interrupts are delivered at delivery points: every call here, every
// keyboard poll and clock read, and idle(). A handler runs with the flag
// cleared, so it is never re-entered.

#include <cstdint>

#include "platform/types.h"

namespace kestrel {

class InterruptHandler {
  public:
    virtual ~InterruptHandler() = default;
    virtual void onInterrupt() = 0;
};

class Cpu {
  public:
    virtual ~Cpu() = default;

    virtual uint8_t inp(uint16_t port) = 0;
    virtual void outp(uint16_t port, uint8_t value) = 0;
    // Low byte to `port`, high byte to `port` + 1.
    virtual void outpw(uint16_t port, uint16_t value) = 0;

    virtual void disableInterrupts() = 0;  // CLI
    virtual void enableInterrupts() = 0;   // STI

    // Called by every busy wait of the logic: a delivery point that lets the
    // machine wait for its next event when nothing else is happening.
    virtual void idle() = 0;

    // The address of a handler's entry point, for Dos::setVector.
    virtual FarPtr handlerAddress(InterruptHandler& handler) = 0;
};

}  // namespace kestrel
