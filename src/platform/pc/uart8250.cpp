#include "platform/pc/uart8250.h"

#include <algorithm>

namespace kestrel {

using namespace uart;
using namespace uart8250;

Uart8250::Uart8250(uint16_t base, SerialLine& line, HostClock& clock, DeliveryPoints& points)
    : base_(base), line_(line), clock_(clock), points_(points) {
    // Taken directly, not through followModemStatus(), so inputs already on at construction set no
    // delta bits.
    msrInputs_ = modemInputs();
    reported_ = settings();
    line_.configure(reported_);
    line_.setControl(false, false);
}

int64_t Uart8250::characterTime_us() const {
    return fullSpeed_ ? 0 : settings().characterTime_us();
}

LineSettings Uart8250::settings() const {
    LineSettings s;
    s.fullSpeed = fullSpeed_;
    s.divisor = divisor_;
    s.dataBits = static_cast<uint8_t>(5 + (lcr_ & kLcrWordLengthMask));
    s.stopBits = (lcr_ & kLcrTwoStopBits) != 0 ? 2 : 1;
    if ((lcr_ & kLcrParityEnable) == 0) {
        s.parity = 'N';
    } else if ((lcr_ & kLcrStickParity) != 0) {
        s.parity = (lcr_ & kLcrEvenParity) != 0 ? 'S' : 'M';
    } else {
        s.parity = (lcr_ & kLcrEvenParity) != 0 ? 'E' : 'O';
    }
    return s;
}

uint8_t Uart8250::wordMask() const {
    // Two length bits of 2 mean 7 data bits: 0xFF >> 1 = 0x7F.
    return static_cast<uint8_t>(0xFF >> (3 - (lcr_ & kLcrWordLengthMask)));
}

uint8_t Uart8250::lsr() const {
    uint8_t value = lsrErrors_;
    if (dataReady_) value |= kLsrDataReady;
    if (!thrFull_) value |= kLsrThre;
    if (!thrFull_ && !shiftFull_) value |= kLsrTemt;
    return value;
}

uint8_t Uart8250::msr() const {
    return static_cast<uint8_t>(msrInputs_ | msrDeltas_);
}

// The order of the tests is the priority. Nothing is latched here, so clearing one source lets the
// next pending one show at once.
uint8_t Uart8250::interruptId() const {
    if ((ier_ & kIerLineStatus) != 0 && lsrErrors_ != 0) return kIirLineStatus;
    if ((ier_ & kIerReceivedData) != 0 && dataReady_) return kIirReceivedData;
    if ((ier_ & kIerTransmitEmpty) != 0 && thrInterrupt_) return kIirTransmitEmpty;
    if ((ier_ & kIerModemStatus) != 0 && msrDeltas_ != 0) return kIirModemStatus;
    return kIirNoInterrupt;
}

uint8_t Uart8250::peekIir() const {
    return interruptId();
}

bool Uart8250::irqLine() const {
    return (mcr_ & kMcrOut2) != 0 && (mcr_ & kMcrLoopback) == 0 && interruptId() != kIirNoInterrupt;
}

int64_t Uart8250::nextTransmitEvent_us() const {
    // At full speed a held byte waits for the line's room, not a time.
    return shiftFull_ && !fullSpeed_ ? shiftDone_us_ : -1;
}

int64_t Uart8250::nextReceiveEvent_us() const {
    if (!receiving_ || fullSpeed_) return -1;
    // A byte held behind an unseen one waits for a read chance, not a time.
    if (dataReady_ && unseen_) return -1;
    if (dataReady_) return std::max(receiveDone_us_, presentedAt_us_ + characterTime_us());
    return receiveDone_us_;
}

int64_t Uart8250::nextEvent_us() const {
    const int64_t tx = nextTransmitEvent_us();
    const int64_t rx = nextReceiveEvent_us();
    // -1 means no event, so it has to be sorted out before std::min, which would otherwise pick it
    // over a real time.
    if (tx < 0) return rx;
    if (rx < 0) return tx;
    return std::min(tx, rx);
}

uint8_t Uart8250::readPort(uint16_t port) {
    update();
    const bool dlab = (lcr_ & kLcrDlab) != 0;
    switch (static_cast<uint16_t>(port - base_)) {
        case kRbr:
            if (dlab) return static_cast<uint8_t>(divisor_ & 0xFF);
            if (dataReady_) {
                dataReady_ = false;
                unseen_ = false;
                points_.noteActivity();
            }
            return rbr_;
        case kIer:
            if (dlab) return static_cast<uint8_t>(divisor_ >> 8);
            return ier_;
        case kIir: {
            if (dlab) return fullSpeed_ ? kPaceFullSpeed : 0;
            const uint8_t id = interruptId();
            if (id == kIirTransmitEmpty) thrInterrupt_ = false;
            return id;
        }
        case kLcr:
            return lcr_;
        case kMcr:
            return mcr_;
        case kLsr: {
            const uint8_t value = lsr();
            lsrErrors_ = 0;
            return value;
        }
        case kMsr: {
            followModemStatus();
            const uint8_t value = msr();
            msrDeltas_ = 0;
            return value;
        }
        case kScr:
            return scr_;
        default:
            return IoBus::kFloatingBus;
    }
}

void Uart8250::writePort(uint16_t port, uint8_t value) {
    update();
    const bool dlab = (lcr_ & kLcrDlab) != 0;
    switch (static_cast<uint16_t>(port - base_)) {
        case kThr:
            if (dlab) {
                divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
            } else {
                writeThr(value, clock_.now_us());
            }
            break;
        case kIer:
            if (dlab) {
                divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
            } else {
                ier_ = value & kIerMask;
                if ((ier_ & kIerTransmitEmpty) != 0 && !thrFull_) thrInterrupt_ = true;
            }
            break;
        case kFcr:
            if (dlab) writePace(value);
            break;  // otherwise no FIFO on an 8250/16450
        case kLcr:
            writeLcr(value);
            break;
        case kMcr:
            writeMcr(value);
            break;
        case kScr:
            scr_ = value;
            break;
        default:
            break;  // LSR and MSR are read-only here
    }
}

void Uart8250::writeThr(uint8_t value, int64_t now_us) {
    thrInterrupt_ = false;
    points_.noteActivity();
    if (!shiftFull_) {
        shift_ = value;
        shiftFull_ = true;
        // Written before software had its chance: the byte follows the one
        // before on the stream's timeline.
        const int64_t start_us =
            idleUnwritten_ ? std::max(sentAt_us_, now_us - kMaxCatchUp_us) : now_us;
        idleUnwritten_ = false;
        shiftDone_us_ = start_us + characterTime_us();
        thrInterrupt_ = true;  // THR emptied into the shift register at once
    } else {
        thr_ = value;
        thrFull_ = true;
    }
    if (fullSpeed_) sendAtFullSpeed();
}

void Uart8250::writePace(uint8_t value) {
    const bool full = (value & kPaceFullSpeed) != 0 && line_.supportsFullSpeed();
    if (full == fullSpeed_) return;
    fullSpeed_ = full;
    lineDry_ = false;
    if (!full) {
        // Back to a character time: what the registers hold goes on from now.
        const int64_t now_us = clock_.now_us();
        if (shiftFull_) shiftDone_us_ = now_us + characterTime_us();
        if (receiving_) receiveDone_us_ = now_us + characterTime_us();
    }
    points_.noteActivity();
}

void Uart8250::writeLcr(uint8_t value) {
    lcr_ = value;
    // The divisor is written in two halves while DLAB is on; waiting keeps a half-written rate
    // from the backend. characterTime_us() uses the new divisor immediately.
    if ((lcr_ & kLcrDlab) == 0) reportSettings();
}

void Uart8250::writeMcr(uint8_t value) {
    mcr_ = value & kMcrMask;
    reportControl();
    // Entering or leaving loopback switches the source of the modem inputs, which can itself set
    // delta bits.
    followModemStatus();
}

void Uart8250::reportSettings() {
    const LineSettings now = settings();
    if (now != reported_) {
        reported_ = now;
        line_.configure(now);
    }
}

void Uart8250::reportControl() {
    const bool loopback = (mcr_ & kMcrLoopback) != 0;
    const bool dtr = !loopback && (mcr_ & kMcrDtr) != 0;
    const bool rts = !loopback && (mcr_ & kMcrRts) != 0;
    if (dtr != reportedDtr_ || rts != reportedRts_) {
        reportedDtr_ = dtr;
        reportedRts_ = rts;
        line_.setControl(dtr, rts);
    }
}

uint8_t Uart8250::modemInputs() const {
    if ((mcr_ & kMcrLoopback) != 0) {
        uint8_t inputs = 0;
        if ((mcr_ & kMcrRts) != 0) inputs |= kMsrCts;
        if ((mcr_ & kMcrDtr) != 0) inputs |= kMsrDsr;
        if ((mcr_ & kMcrOut1) != 0) inputs |= kMsrRi;
        if ((mcr_ & kMcrOut2) != 0) inputs |= kMsrDcd;
        return inputs;
    }
    const ModemStatus status = line_.status();
    uint8_t inputs = 0;
    if (status.cts) inputs |= kMsrCts;
    if (status.dsr) inputs |= kMsrDsr;
    if (status.ri) inputs |= kMsrRi;
    if (status.dcd) inputs |= kMsrDcd;
    return inputs;
}

void Uart8250::followModemStatus() {
    const uint8_t inputs = modemInputs();
    const uint8_t changed = inputs ^ msrInputs_;
    if (changed == 0) return;
    // Deltas are ORed in, so they accumulate until MSR is read, even if an input has returned to
    // its old level.
    if ((changed & kMsrCts) != 0) msrDeltas_ |= kMsrDeltaCts;
    if ((changed & kMsrDsr) != 0) msrDeltas_ |= kMsrDeltaDsr;
    if ((changed & kMsrDcd) != 0) msrDeltas_ |= kMsrDeltaDcd;
    if ((changed & kMsrRi) != 0 && (inputs & kMsrRi) == 0) msrDeltas_ |= kMsrTrailingRi;
    msrInputs_ = inputs;
    points_.noteActivity();
}

void Uart8250::present(uint8_t byte) {
    if (dataReady_) {
        lsrErrors_ |= kLsrOverrun;
        ++overruns_;
    }
    rbr_ = byte & wordMask();
    // The times only pace a line with a character time; at full speed a
    // byte costs no clock reading.
    if (!fullSpeed_) presentedAt_us_ = clock_.now_us();
    dataReady_ = true;
    unseen_ = true;
    ++presented_;
    points_.noteActivity();
}

bool Uart8250::receiveInterruptArmed() const {
    return (ier_ & kIerReceivedData) != 0 && (mcr_ & kMcrOut2) != 0 && (mcr_ & kMcrLoopback) == 0;
}

void Uart8250::readChance(uint64_t mark) {
    // A mismatch means a newer byte arrived after the mark was taken. With mark 7 and a count of
    // 8, the chance belonged to byte 7, and byte 8 stays unseen.
    if (presented_ == mark) unseen_ = false;
}

bool Uart8250::transmitInterruptArmed() const {
    return (ier_ & kIerTransmitEmpty) != 0 && (mcr_ & kMcrOut2) != 0 && (mcr_ & kMcrLoopback) == 0;
}

void Uart8250::writeChance(uint64_t mark) {
    // Counts idle periods the same way: a chance from an earlier idle period must not end the
    // current one.
    if (wentIdle_ == mark && !shiftFull_) idleUnwritten_ = false;
}

void Uart8250::startReceiving(int64_t at_us) {
    uint8_t byte = 0;
    // With no byte waiting, receiving_ stays false and the receiver is idle until pollLine() tries
    // again.
    if (line_.read(&byte, 1) == 0) return;
    receiveShift_ = byte;
    receiving_ = true;
    receiveDone_us_ = at_us + characterTime_us();
    points_.noteActivity();
}

void Uart8250::sendShifted(int64_t done_us) {
    const uint8_t byte = shift_ & wordMask();
    shiftFull_ = false;
    sentAt_us_ = done_us;
    if ((mcr_ & kMcrLoopback) != 0) {
        present(byte);
    } else {
        line_.write(&byte, 1);
        points_.noteActivity();
    }
    if (thrFull_) {
        shift_ = thr_;
        thrFull_ = false;
        shiftFull_ = true;
        shiftDone_us_ = done_us + characterTime_us();
        thrInterrupt_ = true;
    } else {
        ++wentIdle_;
        idleUnwritten_ = true;
    }
}

void Uart8250::runTransmitter(int64_t now_us) {
    while (shiftFull_ && shiftDone_us_ <= now_us) sendShifted(shiftDone_us_);
}

void Uart8250::sendAtFullSpeed() {
    while (shiftFull_ && ((mcr_ & kMcrLoopback) != 0 || line_.readyToSend())) {
        sendShifted(sentAt_us_);
    }
}

void Uart8250::receiveAtFullSpeed() {
    if (dataReady_ || (mcr_ & kMcrLoopback) != 0) return;
    if (!receiving_) {
        // RTS off: the driver's ring is nearly full; the line keeps the rest.
        if ((mcr_ & kMcrRts) == 0 || lineDry_) return;
        if (line_.read(&receiveShift_, 1) == 0) {
            lineDry_ = true;
            return;
        }
    }
    receiving_ = false;
    present(receiveShift_);
}

// Presents at most one byte per call, since present() marks it unseen and that holds the next.
// With a byte done at 100000 and the clock at 120000, the next one starts at 100000; at a clock of
// 200000 it starts at 150000.
void Uart8250::runReceiver(int64_t now_us) {
    if (!receiving_ || receiveDone_us_ > now_us) return;
    // The byte in RBR has not had its chance to be read yet, or was
    // presented less than a character time ago: this one waits in the
    // shift register (and the rest in the backend).
    if (dataReady_ && (unseen_ || now_us < presentedAt_us_ + characterTime_us())) return;
    receiving_ = false;
    present(receiveShift_);
    // A byte already in the shift register is still presented in loopback, but no further one is
    // taken from the backend.
    if ((mcr_ & kMcrLoopback) != 0) return;
    // A stream runs back to back on its own timeline: the next byte starts
    // as this one ended, even when that is already past (the host came
    // late), so the line keeps its rate; a timeline too far behind goes on
    // from the catch-up limit.
    startReceiving(std::max(receiveDone_us_, now_us - kMaxCatchUp_us));
}

void Uart8250::update() {
    if (fullSpeed_) {
        sendAtFullSpeed();
        receiveAtFullSpeed();
    } else if (receiving_ || shiftFull_) {
        // Only a byte on its way has a time to look at the clock for.
        const int64_t now_us = clock_.now_us();
        runTransmitter(now_us);
        runReceiver(now_us);
    }
    // The inputs are looked at when MSR is read and when the line is
    // serviced; at every port access only while they can interrupt.
    if ((ier_ & kIerModemStatus) != 0) followModemStatus();
}

void Uart8250::pollLine() {
    lineDry_ = false;
    update();
    followModemStatus();
    if (!receiving_ && !fullSpeed_ && (mcr_ & kMcrLoopback) == 0) startReceiving(clock_.now_us());
}

}  // namespace kestrel
