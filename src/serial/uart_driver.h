#pragma once
// The interrupt-driven 8250/16450 driver: one COM port at a time, a receive
// ring filled and a transmit ring drained by the interrupt handler.
//
// The rings live in two DOS memory blocks taken at open and given back at
// close. The main flow changes a ring only with interrupts disabled; the
// handler runs with them disabled throughout.

#include <array>
#include <cstdint>
#include <optional>

#include "core/clock.h"
#include "platform/clock.h"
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

// comOpen results.
enum ComOpenStatus : int16_t {
    kComOpened = 0,
    kComAlreadyOpen = 1,
    kComNoPort = 2,
    kComNoMemory = 3,
};

// comSetFraming parity codes.
enum ComParity : int16_t {
    kParityNone = 0,
    kParityOdd = 1,
    kParityEven = 2,
    kParityMark = 3,
    kParitySpace = 4,
};

// comSend gives up on a transmit ring that stays full with no byte leaving it
// for this long (an interrupt that never fires); the rest of the text is
// dropped. At 300 bps a byte leaves every 3.3 centiseconds.
constexpr Centiseconds kTransmitStall_cs = 1000;

class UartDriver : public InterruptHandler {
  public:
    // Without a clock the full-ring wait of comSend has no time limit.
    UartDriver(Cpu& cpu, Dos& dos);
    UartDriver(Cpu& cpu, Dos& dos, DosClock& clock);

    int16_t comOpen(int16_t port, uint16_t receiveSize, uint16_t transmitSize, int16_t& status);
    void comClose();
    int16_t comCarrier();
    void comSetDtr(int16_t on);
    void comFlushReceive();
    void comFlushTransmit();
    // The next received byte, taken from the ring; none when the ring is
    // empty.
    std::optional<uint8_t> comReadByte();
    // The byte comReadByte would take next, left in the ring.
    std::optional<uint8_t> comPeekByte();
    uint16_t comReceiveCount() const { return receive_.count; }
    uint16_t comTransmitCount() const { return transmit_.count; }
    void comSetFraming(int16_t parity, int16_t dataBits, int16_t stopBits);
    // kFullSpeed_bps asks the chip for full speed (no character time), which
    // only a network line gives; the port keeps its rate where the chip
    // refuses, and fullSpeedRefused() says so until the next call.
    void comSetBaud(int32_t speed_bps);
    bool fullSpeed() const { return fullSpeed_; }
    bool fullSpeedRefused() const { return fullSpeedRefused_; }
    void comSend(const Text& text);

    bool isOpen() const { return isOpen_; }
    uint16_t portBase() const { return portBase_; }

    // The hardware interrupt handler.
    void onInterrupt() override;

  private:
    // Waits while the transmit ring is full; false when it stalled.
    bool waitForTransmitRoom();
    void flush(SerialRing& ring);
    uint8_t* ringData(const SerialRing& ring);
    // comOpen's work; the status it ends with.
    ComOpenStatus openPort(int16_t port, uint16_t receiveSize, uint16_t transmitSize);
    void serveTransmitterEmpty();
    void serveReceivedData();
    void storeReceived(uint8_t byte);
    void setFullSpeed();
    // Writes the chip's pace register inside a divisor-latch window; true
    // when the chip now runs at full speed.
    bool writePace(uint8_t pace);
    // Full speed's flow control: RTS goes off while the receive ring is
    // nearly full, so that the chip holds the line back.
    void holdReceiving();
    void releaseReceiving();

    Cpu& cpu_;
    Dos& dos_;
    DosClock* clock_ = nullptr;
    uint16_t portBase_ = 0;
    SerialRing receive_;
    SerialRing transmit_;
    bool isOpen_ = false;
    uint8_t irqMask_ = 0;
    uint8_t vector_ = 0;
    uint8_t savedIer_ = 0;
    uint8_t savedPicMask_ = 0;
    uint8_t savedMcr_ = 0;
    FarPtr savedVector_;
    // Set when a full-ring wait gave up; while the ring stays full, later
    // bytes are dropped at once instead of waiting again.
    bool transmitStalled_ = false;
    bool fullSpeed_ = false;
    bool fullSpeedRefused_ = false;
    bool rtsHeld_ = false;             // RTS dropped by full speed's flow control
    uint8_t* receiveBytes_ = nullptr;  // the rings' blocks
    uint8_t* transmitBytes_ = nullptr;
};

}  // namespace kestrel
