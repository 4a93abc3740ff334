#include "serial/uart_driver.h"

#include <optional>

#include "core/terminal_state.h"
#include "platform/line_words.h"
#include "platform/uart_registers.h"

namespace kestrel {

namespace {

uint16_t advance(uint16_t index, uint16_t size) {
    ++index;
    return index == size ? 0 : index;
}

}  // namespace

UartDriver::UartDriver(Cpu& cpu, Dos& dos) : cpu_(cpu), dos_(dos) {}

UartDriver::UartDriver(Cpu& cpu, Dos& dos, DosClock& clock)
    : cpu_(cpu), dos_(dos), clock_(&clock) {}

uint8_t* UartDriver::ringData(const SerialRing& ring) {
    return &ring == &receive_ ? receiveBytes_ : transmitBytes_;
}

int16_t UartDriver::comOpen(int16_t port, uint16_t receiveSize, uint16_t transmitSize,
                            int16_t& status) {
    status = openPort(port, receiveSize, transmitSize);
    return status;
}

ComOpenStatus UartDriver::openPort(int16_t port, uint16_t receiveSize, uint16_t transmitSize) {
    if (isOpen_) return kComAlreadyOpen;
    const uint16_t row = static_cast<uint16_t>(port - 1);
    if (row > 3) return kComNoPort;

    portBase_ = kComPortTable[row].base;
    vector_ = kComPortTable[row].vector;
    irqMask_ = static_cast<uint8_t>(1u << kComPortTable[row].irq);

    // An IER that does not read back the 0 just written means no UART here
    // (an empty bus reads FFh).
    savedIer_ = cpu_.inp(portBase_ + uart::kIer);
    cpu_.outp(portBase_ + uart::kIer, 0);
    if (cpu_.inp(portBase_ + uart::kIer) != 0) return kComNoPort;

    receive_.size = receiveSize;
    const std::optional<uint16_t> receiveBlock = dos_.allocate(receiveSize / 16 + 1);
    if (!receiveBlock) return kComNoMemory;
    receive_.storage = *receiveBlock;
    // A block stays where it was allocated: its address is taken once.
    receiveBytes_ = dos_.blockData(receive_.storage);

    transmit_.size = transmitSize;
    const std::optional<uint16_t> transmitBlock = dos_.allocate(transmitSize / 16 + 1);
    if (!transmitBlock) {
        dos_.free(receive_.storage);
        return kComNoMemory;
    }
    transmit_.storage = *transmitBlock;
    transmitBytes_ = dos_.blockData(transmit_.storage);

    savedVector_ = dos_.getVector(vector_);
    dos_.setVector(vector_, cpu_.handlerAddress(*this));

    cpu_.disableInterrupts();
    savedPicMask_ = cpu_.inp(pic::kMaskPort);
    cpu_.outp(pic::kMaskPort, savedPicMask_ | irqMask_);  // masked while the UART is set up
    savedMcr_ = cpu_.inp(portBase_ + uart::kMcr);
    cpu_.outp(portBase_ + uart::kMcr, uart::kMcrOpen);
    cpu_.outp(portBase_ + uart::kIer, uart::kIerReceivedData);
    cpu_.outp(pic::kMaskPort, cpu_.inp(pic::kMaskPort) & static_cast<uint8_t>(~irqMask_));
    // Open from here on, before interrupts come back: a shutdown request
    // thrown at one of the delivery points below must find a port that
    // comClose gives back.
    isOpen_ = true;
    transmitStalled_ = false;
    cpu_.enableInterrupts();

    comFlushTransmit();
    comFlushReceive();
    return kComOpened;
}

void UartDriver::comClose() {
    if (!isOpen_) return;
    // The port counts as open until everything is given back: a shutdown
    // request thrown at one of the delivery points below leaves it open, and
    // the close runs again from the top (each step writes the same values).

    // The chip goes back to its character time at the rate it has.
    if (fullSpeed_) {
        writePace(0);
        fullSpeed_ = false;
        rtsHeld_ = false;
    }

    // A DTR raised now stays raised; everything else goes back as found.
    const uint8_t mcr = cpu_.inp(portBase_ + uart::kMcr);
    cpu_.outp(portBase_ + uart::kMcr, (mcr & uart::kMcrDtr) | savedMcr_);
    cpu_.outp(portBase_ + uart::kIer, savedIer_);

    cpu_.disableInterrupts();
    const uint8_t mask = cpu_.inp(pic::kMaskPort);
    cpu_.outp(pic::kMaskPort,
              (mask & static_cast<uint8_t>(~irqMask_)) | (savedPicMask_ & irqMask_));
    dos_.setVector(vector_, savedVector_);
    cpu_.enableInterrupts();

    dos_.free(transmit_.storage);
    dos_.free(receive_.storage);
    isOpen_ = false;
}

int16_t UartDriver::comCarrier() {
    if (!isOpen_) return kFalse;
    return (cpu_.inp(portBase_ + uart::kMsr) & uart::kMsrDcd) != 0 ? kTrue : kFalse;
}

void UartDriver::comSetDtr(int16_t on) {
    if (!isOpen_) return;
    const uint8_t mcr = cpu_.inp(portBase_ + uart::kMcr);
    cpu_.outp(portBase_ + uart::kMcr,
              on != 0 ? mcr | uart::kMcrDtr : mcr & static_cast<uint8_t>(~uart::kMcrDtr));
}

void UartDriver::flush(SerialRing& ring) {
    cpu_.disableInterrupts();
    ring.head = 0;
    ring.tail = 0;
    ring.count = 0;
    cpu_.enableInterrupts();
}

void UartDriver::comFlushReceive() {
    flush(receive_);
    if (rtsHeld_) {
        cpu_.disableInterrupts();
        releaseReceiving();
        cpu_.enableInterrupts();
    }
}

void UartDriver::comFlushTransmit() {
    flush(transmit_);
}

std::optional<uint8_t> UartDriver::comReadByte() {
    if (!isOpen_ || receive_.count == 0) return std::nullopt;
    cpu_.disableInterrupts();
    const uint8_t byte = ringData(receive_)[receive_.tail];
    --receive_.count;
    receive_.tail = advance(receive_.tail, receive_.size);
    releaseReceiving();
    cpu_.enableInterrupts();
    return byte;
}

std::optional<uint8_t> UartDriver::comPeekByte() {
    if (!isOpen_ || receive_.count == 0) return std::nullopt;
    cpu_.disableInterrupts();
    const uint8_t next = ringData(receive_)[receive_.tail];
    cpu_.enableInterrupts();
    return next;
}

void UartDriver::comSetFraming(int16_t parity, int16_t dataBits, int16_t stopBits) {
    if (!isOpen_) return;
    uint8_t lcr = static_cast<uint8_t>(((dataBits - 5) & uart::kLcrWordLengthMask) |
                                       (((stopBits - 1) & 1) << 2));
    if ((parity & 0xFF) != kParityNone) {
        lcr |= static_cast<uint8_t>((((parity - 1) & 3) << 4) | uart::kLcrParityEnable);
    }
    cpu_.outp(portBase_ + uart::kLcr, lcr);
}

void UartDriver::comSetBaud(int32_t speed_bps) {
    if (!isOpen_) return;
    fullSpeedRefused_ = false;
    if (speed_bps == kFullSpeed_bps) {
        setFullSpeed();
        return;
    }
    // A rate is a 16-bit word, with one exception: the chip's own clock
    // rate (divisor 1, 115200 bit/s), which a word cannot hold.
    const bool wordRate =
        (static_cast<uint32_t>(speed_bps) >> 16) == 0 && (speed_bps & 0xFFFF) >= 2;
    if (!wordRate && speed_bps != uart::kDivisorClock_bps) return;
    const auto divisor = static_cast<uint16_t>(uart::kDivisorClock_bps / speed_bps);

    cpu_.disableInterrupts();
    cpu_.outp(portBase_ + uart::kLcr, cpu_.inp(portBase_ + uart::kLcr) | uart::kLcrDlab);
    cpu_.outpw(portBase_ + uart::kDll, divisor);
    if (fullSpeed_) cpu_.outp(portBase_ + uart::kPace, 0);
    cpu_.outp(portBase_ + uart::kLcr,
              cpu_.inp(portBase_ + uart::kLcr) & static_cast<uint8_t>(~uart::kLcrDlab));
    if (fullSpeed_) {
        fullSpeed_ = false;
        releaseReceiving();
    }
    cpu_.enableInterrupts();
}

void UartDriver::setFullSpeed() {
    const bool taken = writePace(uart::kPaceFullSpeed);
    fullSpeed_ = taken;
    fullSpeedRefused_ = !taken;
}

bool UartDriver::writePace(uint8_t pace) {
    cpu_.disableInterrupts();
    const uint8_t lcr = cpu_.inp(portBase_ + uart::kLcr);
    cpu_.outp(portBase_ + uart::kLcr, lcr | uart::kLcrDlab);
    cpu_.outp(portBase_ + uart::kPace, pace);
    // A chip or a line that cannot run so reads the bit back clear; the
    // port then keeps the rate it has. At full speed the divisor says the
    // fastest rate, the one the line's settings report.
    const bool full = (cpu_.inp(portBase_ + uart::kPace) & uart::kPaceFullSpeed) != 0;
    if (full) cpu_.outpw(portBase_ + uart::kDll, 1);
    cpu_.outp(portBase_ + uart::kLcr, lcr & static_cast<uint8_t>(~uart::kLcrDlab));
    cpu_.enableInterrupts();
    return full;
}

void UartDriver::holdReceiving() {
    if (!fullSpeed_ || rtsHeld_ || receive_.count < receive_.size - receive_.size / 8) return;
    rtsHeld_ = true;
    cpu_.outp(portBase_ + uart::kMcr,
              cpu_.inp(portBase_ + uart::kMcr) & static_cast<uint8_t>(~uart::kMcrRts));
}

void UartDriver::releaseReceiving() {
    if (!rtsHeld_ || (fullSpeed_ && receive_.count > receive_.size / 4)) return;
    rtsHeld_ = false;
    cpu_.outp(portBase_ + uart::kMcr, cpu_.inp(portBase_ + uart::kMcr) | uart::kMcrRts);
}

bool UartDriver::waitForTransmitRoom() {
    if (transmit_.count < transmit_.size) {
        transmitStalled_ = false;
        return true;
    }
    if (transmitStalled_) return false;

    // The count is read without disabling interrupts; a stale value only
    // means one more turn. The stall clock restarts whenever a byte leaves.
    uint16_t lastCount = transmit_.count;
    Centiseconds lastProgress = clock_ != nullptr ? toCentiseconds(clock_->timeOfDay()) : 0;
    while (transmit_.count >= transmit_.size) {
        cpu_.idle();
        if (clock_ == nullptr) continue;
        const Centiseconds now = toCentiseconds(clock_->timeOfDay());
        if (transmit_.count != lastCount) {
            lastCount = transmit_.count;
            lastProgress = now;
        } else if (centisecondsBetween(lastProgress, now) > kTransmitStall_cs) {
            transmitStalled_ = true;
            return false;
        }
    }
    return true;
}

void UartDriver::comSend(const Text& text) {
    cpu_.enableInterrupts();
    if (!isOpen_ || text.empty()) return;
    for (const char byte : text) {
        if (!waitForTransmitRoom()) return;  // the transmitter is dead: drop the rest
        cpu_.disableInterrupts();
        ringData(transmit_)[transmit_.head] = static_cast<uint8_t>(byte);
        transmit_.head = advance(transmit_.head, transmit_.size);
        ++transmit_.count;
        cpu_.outp(portBase_ + uart::kIer,
                  cpu_.inp(portBase_ + uart::kIer) | uart::kIerTransmitEmpty);
        cpu_.enableInterrupts();
    }
}

void UartDriver::storeReceived(uint8_t byte) {
    if (receive_.count >= receive_.size) return;  // ring full: the byte is dropped
    ringData(receive_)[receive_.head] = byte;
    ++receive_.count;
    receive_.head = advance(receive_.head, receive_.size);
    holdReceiving();
}

void UartDriver::serveReceivedData() {
    storeReceived(cpu_.inp(portBase_ + uart::kRbr));
}

void UartDriver::serveTransmitterEmpty() {
    if (transmit_.count == 0) {
        cpu_.outp(portBase_ + uart::kIer, cpu_.inp(portBase_ + uart::kIer) &
                                              static_cast<uint8_t>(~uart::kIerTransmitEmpty));
        return;
    }
    if ((cpu_.inp(portBase_ + uart::kLsr) & uart::kLsrThre) == 0) return;
    cpu_.outp(portBase_ + uart::kThr, ringData(transmit_)[transmit_.tail]);
    --transmit_.count;
    transmit_.tail = advance(transmit_.tail, transmit_.size);
}

void UartDriver::onInterrupt() {
    for (;;) {
        const uint8_t iir = cpu_.inp(portBase_ + uart::kIir);
        if ((iir & uart::kIirNoInterrupt) != 0) break;
        const bool fifos = (iir & uart::kIirFifosEnabled) != 0;
        const uint8_t id = iir & uart::kIirIdMask;
        if (id == uart::kIirTransmitEmpty) {
            serveTransmitterEmpty();
        } else if (id == uart::kIirReceivedData || id == uart::kIirCharacterTimeout) {
            serveReceivedData();
            // A 16550 left with its FIFOs on holds more than one byte: take
            // them all so that the receive condition ends.
            if (fifos || id == uart::kIirCharacterTimeout) {
                while ((cpu_.inp(portBase_ + uart::kLsr) & uart::kLsrDataReady) != 0) {
                    serveReceivedData();
                }
            }
        } else if (id == uart::kIirLineStatus) {
            cpu_.inp(portBase_ + uart::kLsr);
        } else if (id == uart::kIirModemStatus) {
            cpu_.inp(portBase_ + uart::kMsr);
        } else {
            break;  // no UART reports this; do not spin on it
        }
    }
    cpu_.outp(pic::kCommandPort, pic::kOcw2NonSpecificEoi);
}

}  // namespace kestrel
