#pragma once
// The master 8259A programmable interrupt controller of the PC, as the BIOS
// leaves it initialised: IRQ 0-7 on vectors 08h-0Fh, fully nested priority
// (IRQ 0 highest), no automatic EOI.
//
// Ports: 20h write OCW2 (20h non-specific EOI, 60h+n specific EOI) or OCW3
// (0Ah selects IRR, 0Bh selects ISR for the next read of 20h); 20h read the
// selected register (IRR after reset); 21h read/write the interrupt mask
// register (IMR, a 1 bit masks that line).
//
// Model notes and quirks:
// - Inputs are levels: a device holds its line high while it wants service
//   (the UART's interrupt output gated by MCR OUT2). IRR follows the lines,
//   so a condition served before it was acknowledged raises no interrupt.
// - A request is granted when it is unmasked and of higher priority than
//   every line in service; acknowledging sets its ISR bit until the EOI.
// - ICW1 (a 20h write with bit 4 set) and the ICW2-4 that would follow are
//   ignored: the controller stays as the BIOS programmed it. Rotation and
//   special mask modes are not provided.
// - Initial IMR B8h: IRQ 3, 4, 5 and 7 masked (the serial ports, LPT2 and
//   LPT1, which have no handler until a program installs one); the timer,
//   keyboard, cascade and floppy lines are open but never raised here.

#include <cstdint>
#include <optional>

#include "platform/pc/io_bus.h"
#include "platform/uart_registers.h"

namespace kestrel {

// The ports and commands are in platform/uart_registers.h; these are the
// state the BIOS leaves.
namespace pic {
constexpr uint8_t kVectorBase = 0x08;
constexpr uint8_t kInitialMask = 0xB8;
}  // namespace pic

class Pic8259 : public IoDevice {
  public:
    uint8_t readPort(uint16_t port) override;
    void writePort(uint16_t port, uint8_t value) override;

    // A device's line level (0-7).
    void setLine(int irq, bool high);
    // The highest-priority request that may interrupt now, without taking it.
    std::optional<int> pendingIrq() const;
    // INTA: takes that request, sets its ISR bit and gives its vector.
    std::optional<uint8_t> acknowledge();
    // A non-specific EOI: clears the highest-priority ISR bit.
    void endOfInterrupt();

    uint8_t mask() const { return imr_; }
    uint8_t requests() const { return irr_; }
    uint8_t inService() const { return isr_; }

  private:
    uint8_t imr_ = pic::kInitialMask;
    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    bool readIsr_ = false;
};

}  // namespace kestrel
