#pragma once
// 8250/16450 UART registers and bits, the 8259 interrupt controller ports,
// and the four COM ports as the driver knows them.

#include <array>
#include <cstdint>

namespace kestrel::uart {

// Register offsets from the port base.
constexpr uint16_t kRbr = 0;  // receive buffer (read)
constexpr uint16_t kThr = 0;  // transmit holding (write)
constexpr uint16_t kDll = 0;  // divisor latch low, while DLAB is set
constexpr uint16_t kIer = 1;  // interrupt enable
constexpr uint16_t kDlm = 1;  // divisor latch high, while DLAB is set
constexpr uint16_t kIir = 2;  // interrupt identification (read)
constexpr uint16_t kLcr = 3;  // line control
constexpr uint16_t kMcr = 4;  // modem control
constexpr uint16_t kLsr = 5;  // line status
constexpr uint16_t kMsr = 6;  // modem status

// IER
constexpr uint8_t kIerReceivedData = 0x01;   // ERBFI
constexpr uint8_t kIerTransmitEmpty = 0x02;  // ETBEI

// MCR
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMcrOut2 = 0x08;  // gates the interrupt onto the bus on a PC
constexpr uint8_t kMcrOpen = kMcrDtr | kMcrRts | kMcrOut2;

// LCR
constexpr uint8_t kLcrWordLengthMask = 0x03;  // data bits - 5
constexpr uint8_t kLcrTwoStopBits = 0x04;
constexpr uint8_t kLcrParityEnable = 0x08;
constexpr uint8_t kLcrEvenParity = 0x10;
constexpr uint8_t kLcrStickParity = 0x20;
constexpr uint8_t kLcrDlab = 0x80;

// LSR
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrThre = 0x20;

// MSR
constexpr uint8_t kMsrDcd = 0x80;

// IIR
constexpr uint8_t kIirNoInterrupt = 0x01;
constexpr uint8_t kIirIdMask = 0x0E;  // bits 1-3; bit 3 only with FIFOs
constexpr uint8_t kIirModemStatus = 0x00;
constexpr uint8_t kIirTransmitEmpty = 0x02;
constexpr uint8_t kIirReceivedData = 0x04;
constexpr uint8_t kIirLineStatus = 0x06;
constexpr uint8_t kIirCharacterTimeout = 0x0C;  // 16550 with FIFOs on
constexpr uint8_t kIirFifosEnabled = 0xC0;

// The divisor latch counts a 1.8432 MHz clock divided by 16.
constexpr int32_t kDivisorClock_bps = 115200;

}  // namespace kestrel::uart

namespace kestrel::i8259 {

constexpr uint16_t kCommandPort = 0x20;
constexpr uint16_t kMaskPort = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;  // non-specific EOI

}  // namespace kestrel::i8259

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
