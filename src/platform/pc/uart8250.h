#pragma once
// An 8250/16450 UART (the PC's COM port chip) with a SerialLine behind it.
//
// Registers, as offsets from the base port (DLAB is LCR bit 7):
//   0  read RBR / write THR; DLL while DLAB
//   1  IER (bits 0-3); DLM while DLAB
//   2  read IIR; writes (FCR on a 16550) are ignored
//   3  LCR   4 MCR (bits 0-4)   5 LSR   6 MSR   7 SCR
//
// Timing: the chip runs on the host clock. One character time is
// start + data + parity + stop bits (1.5 stop bits for 5-bit words with LCR
// bit 2) at 115200 / divisor bit/s; a divisor of 0 counts as 65536.
// - Receiver: a byte taken from the backend is assembled for one character
//   time and then presented in RBR (LSR DR). While the backend has more, the
//   next byte is taken at once, so a stream arrives at exactly line speed
//   whether or not software reads: a byte presented while DR is still set
//   overwrites RBR and sets LSR OE, as on the chip. Bytes wait in the
//   backend until the receiver takes them, and the stream keeps its own
//   timeline on the clock: when the host reaches a delivery point late (a
//   frame took its time, the machine slept until the next millisecond of
//   work), the bytes whose time has come are presented one after another,
//   each as soon as the one before was read, until the stream is back on
//   time; a timeline more than kMaxCatchUp_us behind goes on from there.
//   A byte never overwrites one that software has had no chance to read
//   (see the read chance below), nor one presented less than a character
//   time ago (a byte presented late gets the time to be read that it would
//   have had on time). Until then the next byte stays in the shift register
//   and the backend. An idle receiver looks at the backend only at
//   pollLine(), which the machine calls when backends are serviced.
// - The read chance: the machine takes presentedMark() before each attempt
//   to deliver interrupts and passes it back to readChance() afterwards if
//   the CPU could have taken the receive interrupt (interrupts on, no
//   handler running), or if the byte could not interrupt anyway (ERBFI,
//   OUT2 or the PIC mask off: software polls the port or ignores it). A byte
//   presented before the mark has then had its chance to be read, and the
//   next one may overrun it; while the CPU sits in a critical section with
//   interrupts off, it has not. So nothing is lost to host scheduling (a
//   slow frontend frame, a preempted process, a critical section that spans
//   a late delivery point); only a program that lets a byte sit through a
//   chance to read it for a character time loses it, as on the PC.
// - The write chance: the same hand-shake for the transmitter, with
//   idleMark() and writeChance(). An idle transmitter that has had a chance
//   to be written (the CPU could have taken its THRE interrupt, or that
//   interrupt is off) starts its next byte when it is written.
// - Transmitter: a byte written to THR moves at once to the shift register
//   when that is empty (THRE stays set, so a second byte can be queued
//   behind it); TEMT clears until the shift register has sent its byte one
//   character time later, when the byte goes to the backend and a waiting
//   THR byte follows. Writing THR while THRE is clear replaces the waiting
//   byte, as on the chip. A stream sent by software that refills THR as
//   soon as it can keeps its timeline as the receiver's does: when the host
//   reaches a delivery point late, the bytes whose time has come go to the
//   backend one after another, and a byte written to an idle transmitter
//   before software has had a chance to write it (the write chance, above)
//   starts when the transmitter went idle, not at the late moment (at most
//   kMaxCatchUp_us before it). A byte written after that chance, as by a
//   program that paces what it sends, starts when it is written.
// - Full speed (the pace register, offset 2 while DLAB is set, bit
//   kPaceFullSpeed; honoured only when the line supportsFullSpeed()): no
//   character time. The receiver presents the line's next byte as soon as
//   RBR is empty and takes none while MCR RTS is off, so a driver that
//   drops RTS before its ring is full loses nothing however fast the far
//   side sends, and the line keeps what it has not taken (a socket's
//   window then holds the sender back). A byte is never overwritten: one
//   comes only after the one before was read. The transmitter hands THR's
//   byte to the line at once while the line is readyToSend(), and holds it
//   in the shift register while not. Nothing is timed, so the machine
//   wakes for the line's descriptors, not for character times. After a
//   read found the line empty, the receiver looks again only at pollLine(),
//   so that a port access does not become a system call.
// - Data bits beyond the word length are not sent and read back as zero.
//   Parity, framing and break errors never occur (backends carry bytes, not
//   bits); LCR bit 6 (break) is kept but sends nothing.
//
// Interrupts (IIR bits 3-7 always zero, no FIFO):
//   06h line status (OE/PE/FE/BI in LSR, ELSI)   cleared by reading LSR
//   04h received data (DR, ERBFI)                cleared by reading RBR
//   02h THR empty (ETBEI)                        cleared by reading IIR while
//       it is the one reported, or by writing THR. It becomes pending when
//       THR empties (including the immediate move into an empty shift
//       register) and whenever IER is written with ETBEI set while THRE is set.
//   00h modem status (a delta bit in MSR, EDSSI) cleared by reading MSR
// The interrupt output reaches the PIC only while MCR OUT2 is set and the
// chip is not in loopback mode (loopback forces the OUT pins inactive).
//
// Modem control: MCR DTR/RTS go to SerialLine::setControl whenever they
// change. MSR bits 4-7 are the backend's CTS/DSR/RI/DCD; a change sets the
// delta bits (TERI only when RI goes from on to off). LCR framing or divisor
// changes reach SerialLine::configure once DLAB is off again.
//
// Loopback (MCR bit 4): transmitted bytes come back into the receiver
// instead of going to the backend, the backend's received bytes wait, the
// DTR/RTS outputs go inactive, and MSR shows CTS = RTS, DSR = DTR,
// RI = OUT1, DCD = OUT2.
//
// Power-on state: as a BIOS leaves a port it initialised for 2400 bit/s 8N1
// (divisor 48, LCR 03h), IER 0, MCR 0, LSR 60h.

#include <cstdint>

#include "platform/host/host_clock.h"
#include "platform/line/serial_line.h"
#include "platform/pc/delivery_points.h"
#include "platform/pc/io_bus.h"
#include "platform/uart_registers.h"

namespace kestrel {

namespace uart8250 {
// How far behind the clock a received stream may run and still catch up.
constexpr int64_t kMaxCatchUp_us = 50000;
constexpr uint16_t kPowerOnDivisor = 48;
constexpr uint8_t kPowerOnLcr = 0x03;
}  // namespace uart8250

class Uart8250 : public IoDevice {
  public:
    // `line` must outlive the UART; `base` is the first of its eight ports.
    Uart8250(uint16_t base, SerialLine& line, HostClock& clock, DeliveryPoints& points);

    uint8_t readPort(uint16_t port) override;
    void writePort(uint16_t port, uint8_t value) override;

    // Runs the receiver and transmitter up to the clock's time and follows
    // the backend's modem status.
    void update();
    // An idle receiver takes the backend's next byte, if any.
    void pollLine();
    // The interrupt output as the PIC sees it (OUT2 set, not in loopback).
    bool irqLine() const;
    // Host-clock time of the next receiver or transmitter event; -1 if none.
    int64_t nextEvent_us() const;
    int64_t nextReceiveEvent_us() const;
    int64_t nextTransmitEvent_us() const;
    // True while received data can raise the interrupt output (ERBFI and
    // OUT2 set, not in loopback): the software takes bytes by interrupt.
    bool receiveInterruptArmed() const;
    // Counts presented bytes; the read chance hand-shake (see the top).
    uint64_t presentedMark() const { return presented_; }
    void readChance(uint64_t mark);
    // When RBR last took a byte; -1 before the first.
    int64_t presentedAt_us() const { return presented_ > 0 ? presentedAt_us_ : -1; }
    // True while the THRE interrupt can raise the interrupt output.
    bool transmitInterruptArmed() const;
    // Counts the times the transmitter went idle; the write chance.
    uint64_t idleMark() const { return wentIdle_; }
    void writeChance(uint64_t mark);
    // When the shift register last sent a byte; -1 before the first.
    int64_t sentAt_us() const { return sentAt_us_; }

    uint16_t base() const { return base_; }
    SerialLine& line() { return line_; }

    // Register contents for tests and diagnostics, without side effects.
    uint8_t ier() const { return ier_; }
    uint8_t lcr() const { return lcr_; }
    uint8_t mcr() const { return mcr_; }
    uint8_t lsr() const;
    uint8_t msr() const;
    uint8_t rbr() const { return rbr_; }
    uint8_t scr() const { return scr_; }
    uint16_t divisor() const { return divisor_; }
    uint8_t peekIir() const;
    // Received bytes overwritten in RBR before software read them.
    uint64_t overruns() const { return overruns_; }
    // Neither THR nor the shift register holds a byte (LSR TEMT).
    bool transmitterIdle() const { return !thrFull_ && !shiftFull_; }
    // One character time at the current settings (LineSettings'); 0 at
    // full speed.
    int64_t characterTime_us() const;
    // The pace register says full speed and the line can run so.
    bool fullSpeed() const { return fullSpeed_; }
    LineSettings settings() const;

  private:
    uint8_t wordMask() const;
    uint8_t interruptId() const;
    void runTransmitter(int64_t now_us);
    void runReceiver(int64_t now_us);
    void sendAtFullSpeed();
    void receiveAtFullSpeed();
    void writePace(uint8_t value);
    void sendShifted(int64_t done_us);
    void startReceiving(int64_t at_us);
    void present(uint8_t byte);
    void writeThr(uint8_t value, int64_t now_us);
    void writeLcr(uint8_t value);
    void writeMcr(uint8_t value);
    void followModemStatus();
    uint8_t modemInputs() const;
    void reportSettings();
    void reportControl();

    uint16_t base_;
    SerialLine& line_;
    HostClock& clock_;
    DeliveryPoints& points_;

    uint8_t rbr_ = 0;
    uint8_t ier_ = 0;
    uint8_t lcr_ = uart8250::kPowerOnLcr;
    uint8_t mcr_ = 0;
    uint8_t lsrErrors_ = 0;
    bool dataReady_ = false;
    uint8_t msrDeltas_ = 0;
    uint8_t msrInputs_ = 0;  // bits 4-7 as last seen
    uint8_t scr_ = 0;
    uint16_t divisor_ = uart8250::kPowerOnDivisor;
    bool fullSpeed_ = false;
    bool lineDry_ = false;  // full speed: the last read found the line empty

    bool thrFull_ = false;
    uint8_t thr_ = 0;
    bool shiftFull_ = false;
    uint8_t shift_ = 0;
    int64_t shiftDone_us_ = 0;
    bool thrInterrupt_ = false;
    int64_t sentAt_us_ = -1;
    uint64_t wentIdle_ = 0;
    bool idleUnwritten_ = false;  // idle, and software has had no chance to write

    uint64_t overruns_ = 0;
    uint64_t presented_ = 0;
    bool unseen_ = false;  // RBR holds a byte software has had no chance to read
    bool receiving_ = false;
    uint8_t receiveShift_ = 0;
    int64_t receiveDone_us_ = 0;
    int64_t presentedAt_us_ = 0;  // when RBR took its byte

    LineSettings reported_;
    bool reportedDtr_ = false;
    bool reportedRts_ = false;
};

}  // namespace kestrel
