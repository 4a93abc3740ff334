#pragma once
// The interrupt-driven 8250/16450 driver: one COM port at a time, a receive
// ring filled and a transmit ring drained by the interrupt handler.

#include <array>
#include <cstdint>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/types.h"

namespace kestrel {

struct SerialRing {
    uint16_t storage = 0;  // segment of the ring's memory block
    uint16_t size = 0;
    uint16_t head = 0;
    uint16_t tail = 0;
    uint16_t count = 0;
};

class UartDriver : public InterruptHandler {
public:
    UartDriver(Cpu& cpu, Dos& dos);

    int16_t comOpen(int16_t port, uint16_t receiveSize, uint16_t transmitSize, int16_t& status);
    void comClose();
    int16_t comCarrier();
    void comSetDtr(int16_t on);
    void comFlushReceive();
    void comFlushTransmit();
    Text comReadByte();
    uint16_t comReceiveCount() const { return receive_.count; }
    uint16_t comTransmitCount() const { return transmit_.count; }
    void comSetFraming(int16_t parity, int16_t dataBits, int16_t stopBits);
    void comSetBaud(int32_t rate);
    void comSend(const Text& text);

    bool isOpen() const { return isOpen_ != 0; }
    uint16_t portBase() const { return portBase_; }

    // The hardware interrupt handler.
    void onInterrupt() override;

private:
    Cpu& cpu_;
    Dos& dos_;
    uint16_t portBase_ = 0;
    SerialRing receive_;
    SerialRing transmit_;
    uint8_t isOpen_ = 0;
    uint8_t irqMask_ = 0;
    uint8_t vector_ = 0;
    uint8_t savedIer_ = 0;
    uint8_t savedPicMask_ = 0;
    uint8_t savedMcr_ = 0;
    FarPtr savedVector_;
    Text lastByte_;
};

}  // namespace kestrel
