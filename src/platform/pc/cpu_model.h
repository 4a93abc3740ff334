#pragma once
// The processor as the terminal logic sees it: port I/O on the I/O bus, the
// interrupt flag, the real-mode interrupt vector table, and the entry points
// of handlers written in C++.
//
// - The interrupt flag starts set (DOS runs programs with interrupts on).
// - handlerAddress gives each handler a distinct far address in a code
//   segment of its own (1000h:0100h, 1000h:0110h, ...), the same one every
//   time it is asked for the same handler.
// - The 256 vectors start at distinct BIOS addresses (F000h:E000h + 4 * n):
//   a default routine that sends the PIC a non-specific EOI and returns. Any
//   vector that does not hold a registered handler's address runs it.
// - Interrupts are delivered at delivery points: every call of this class,
//   and whatever else the machine counts as one. deliver() runs the
//   highest-priority unmasked request only while the flag is set and no
//   handler is running; the handler runs with the flag cleared and the flag
//   comes back as it was (as IRET restores FLAGS), so it is never re-entered.
// - inp counts as an idle delivery point unless the read moved something;
//   outp, outpw, enableInterrupts and disableInterrupts do not.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/cpu.h"
#include "platform/pc/delivery_points.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/pic8259.h"

namespace kestrel {

class CpuModel : public Cpu {
  public:
    static constexpr uint16_t kHandlerSegment = 0x1000;
    static constexpr uint16_t kHandlerOffset = 0x0100;
    static constexpr uint16_t kHandlerStride = 0x0010;
    static constexpr uint16_t kBiosSegment = 0xF000;
    static constexpr uint16_t kBiosStubOffset = 0xE000;

    CpuModel(IoBus& io, Pic8259& pic, DeliveryPoints& points);

    uint8_t inp(uint16_t port) override;
    void outp(uint16_t port, uint8_t value) override;
    void outpw(uint16_t port, uint16_t value) override;
    void disableInterrupts() override;
    void enableInterrupts() override;
    void idle() override;
    FarPtr handlerAddress(InterruptHandler& handler) override;

    // The interrupt vector table (what INT 21h AH=35h/25h read and write).
    FarPtr vector(uint8_t number) const { return vectors_[number]; }
    void setVector(uint8_t number, FarPtr address) { vectors_[number] = address; }
    static FarPtr biosDefault(uint8_t number);

    // Takes and runs one interrupt if one may be delivered now; true if it
    // did.
    bool deliver();
    bool interruptsEnabled() const { return interruptFlag_; }
    bool inHandler() const { return handlerDepth_ > 0; }
    // Interrupts delivered so far.
    uint64_t deliveredCount() const { return delivered_; }

  private:
    InterruptHandler* handlerAt(FarPtr address) const;

    IoBus& io_;
    Pic8259& pic_;
    DeliveryPoints& points_;
    bool interruptFlag_ = true;
    int handlerDepth_ = 0;
    uint64_t delivered_ = 0;
    std::vector<InterruptHandler*> handlers_;
    std::array<FarPtr, 256> vectors_{};
};

}  // namespace kestrel
