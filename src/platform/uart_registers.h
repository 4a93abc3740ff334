#pragma once
// The 8250/16450 UART's registers and bits, the 8259 interrupt controller's
// ports and commands, and the four COM ports: the hardware facts the serial
// driver programs and the emulated chips implement, named once for both.
// The chips' own behaviour and quirks are described in platform/pc.

#include <array>
#include <cstdint>

namespace kestrel::uart {

// Register offsets from the port base (DLAB is LCR bit 7).
constexpr uint16_t kRbr = 0;  // receive buffer (read)
constexpr uint16_t kThr = 0;  // transmit holding (write)
constexpr uint16_t kDll = 0;  // divisor latch low, while DLAB is set
constexpr uint16_t kIer = 1;  // interrupt enable
constexpr uint16_t kDlm = 1;  // divisor latch high, while DLAB is set
constexpr uint16_t kIir = 2;  // interrupt identification (read)
constexpr uint16_t kFcr = 2;  // FIFO control on a 16550 (write)
// The emulated chip's pace register, while DLAB is set (see below).
constexpr uint16_t kPace = 2;
constexpr uint16_t kLcr = 3;  // line control
constexpr uint16_t kMcr = 4;  // modem control
constexpr uint16_t kLsr = 5;  // line status
constexpr uint16_t kMsr = 6;  // modem status
constexpr uint16_t kScr = 7;  // scratch
constexpr uint16_t kRegisterCount = 8;

// IER
constexpr uint8_t kIerReceivedData = 0x01;   // ERBFI
constexpr uint8_t kIerTransmitEmpty = 0x02;  // ETBEI
constexpr uint8_t kIerLineStatus = 0x04;     // ELSI
constexpr uint8_t kIerModemStatus = 0x08;    // EDSSI
constexpr uint8_t kIerMask = 0x0F;

// IIR
constexpr uint8_t kIirNoInterrupt = 0x01;
constexpr uint8_t kIirIdMask = 0x0E;  // bits 1-3; bit 3 only with FIFOs
constexpr uint8_t kIirModemStatus = 0x00;
constexpr uint8_t kIirTransmitEmpty = 0x02;
constexpr uint8_t kIirReceivedData = 0x04;
constexpr uint8_t kIirLineStatus = 0x06;
constexpr uint8_t kIirCharacterTimeout = 0x0C;  // 16550 with FIFOs on
constexpr uint8_t kIirFifosEnabled = 0xC0;

// LCR
constexpr uint8_t kLcrWordLengthMask = 0x03;  // data bits - 5
constexpr uint8_t kLcrTwoStopBits = 0x04;     // 1.5 with 5-bit words
constexpr uint8_t kLcrParityEnable = 0x08;
constexpr uint8_t kLcrEvenParity = 0x10;
constexpr uint8_t kLcrStickParity = 0x20;
constexpr uint8_t kLcrBreak = 0x40;
constexpr uint8_t kLcrDlab = 0x80;

// MCR
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMcrOut1 = 0x04;
constexpr uint8_t kMcrOut2 = 0x08;  // gates the interrupt onto the bus on a PC
constexpr uint8_t kMcrLoopback = 0x10;
constexpr uint8_t kMcrMask = 0x1F;
constexpr uint8_t kMcrOpen = kMcrDtr | kMcrRts | kMcrOut2;

// LSR
constexpr uint8_t kLsrDataReady = 0x01;     // DR
constexpr uint8_t kLsrOverrun = 0x02;       // OE
constexpr uint8_t kLsrParityError = 0x04;   // PE
constexpr uint8_t kLsrFramingError = 0x08;  // FE
constexpr uint8_t kLsrBreak = 0x10;         // BI
constexpr uint8_t kLsrThre = 0x20;          // transmit holding register empty
constexpr uint8_t kLsrTemt = 0x40;          // transmitter (THR and shift) empty
constexpr uint8_t kLsrErrors = kLsrOverrun | kLsrParityError | kLsrFramingError | kLsrBreak;

// MSR: bits 0-3 record changes of bits 4-7 since MSR was last read.
constexpr uint8_t kMsrDeltaCts = 0x01;    // DCTS
constexpr uint8_t kMsrDeltaDsr = 0x02;    // DDSR
constexpr uint8_t kMsrTrailingRi = 0x04;  // TERI: RI went from on to off
constexpr uint8_t kMsrDeltaDcd = 0x08;    // DDCD
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDsr = 0x20;
constexpr uint8_t kMsrRi = 0x40;
constexpr uint8_t kMsrDcd = 0x80;
constexpr uint8_t kMsrDeltas = 0x0F;

// Pace register (offset 2 while DLAB is set), the emulated chip's own
// extension for lines that are host streams rather than wires: with
// kPaceFullSpeed set the chip has no character time. It reads back set only
// where the line can run so; a plain 8250 reads IIR there, whose bit 4 is
// always 0, so writing the bit and reading it back tells the two apart.
constexpr uint8_t kPaceFullSpeed = 0x10;

// The divisor latch counts a 1.8432 MHz clock divided by 16.
constexpr int32_t kDivisorClock_bps = 115200;

}  // namespace kestrel::uart

namespace kestrel::pic {

// The master 8259A.
constexpr uint16_t kCommandPort = 0x20;  // OCW2/OCW3 (write), IRR/ISR (read)
constexpr uint16_t kMaskPort = 0x21;     // the interrupt mask register
constexpr uint8_t kOcw2NonSpecificEoi = 0x20;
constexpr uint8_t kOcw2SpecificEoi = 0x60;  // + line in bits 0-2
constexpr uint8_t kOcw3ReadIrr = 0x0A;
constexpr uint8_t kOcw3ReadIsr = 0x0B;
constexpr uint8_t kIcw1 = 0x10;  // bit 4 marks ICW1
constexpr uint8_t kOcw3 = 0x08;  // bit 3 (with bit 4 clear) marks OCW3

}  // namespace kestrel::pic

namespace kestrel {

// One row per COM port, port number - 1.
struct ComPortRow {
    uint16_t base = 0;
    uint8_t vector = 0;
    uint8_t irq = 0;
};

constexpr std::array<ComPortRow, 4> kComPortTable{{
    {0x3F8, 0x0C, 4},
    {0x2F8, 0x0B, 3},
    {0x3E8, 0x0C, 4},
    {0x2E8, 0x0B, 3},
}};

}  // namespace kestrel
