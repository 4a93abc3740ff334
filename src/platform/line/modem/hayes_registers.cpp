/*
 * Sets the factory configuration and turns stored register bytes into usable values; the
 * constructor runs reset() too, so a new object starts as after ATZ.
 */
#include "platform/line/modem/hayes_registers.h"

namespace kestrel {

void HayesRegisters::reset() {
    // Registers not set below, such as S0, end up 0.
    s_.fill(0);
    set(sreg::kEscapeChar, '+');
    set(sreg::kEndOfLine, 13);
    set(sreg::kLineFeed, 10);
    set(sreg::kBackspace, 8);
    set(sreg::kDialToneWait, 2);
    set(sreg::kCarrierWait, 30);
    set(sreg::kCommaPause, 2);
    set(sreg::kCarrierDetectTime, 6);
    set(sreg::kCarrierLossTime, 14);
    set(sreg::kToneDuration, 95);
    set(sreg::kGuardTime, 50);
    set(sreg::kDtrDetectTime, 5);
    set(sreg::kRtsCtsDelay, 1);
    set(sreg::kProtocol, static_cast<uint8_t>(Transport::Detect));
    echo = true;
    quiet = false;
    verbose = true;
    resultLevel = 4;
    dcdFollows = true;
    dtrMode = DtrMode::HangUp;
    currentRegister = 0;
}

int HayesRegisters::escapeChar() const {
    const uint8_t c = get(sreg::kEscapeChar);
    // 128 and up give -1, which no byte equals.
    return c > 127 ? -1 : c;
}

Transport HayesRegisters::protocol() const {
    const uint8_t value = get(sreg::kProtocol);
    // S50=3 reads as Detect, though the register keeps 3.
    return value <= 2 ? static_cast<Transport>(value) : Transport::Detect;
}

}  // namespace kestrel
