/*
 * Counts escape characters by the gaps between bytes. onByte() advances or restarts the count,
 * while escaped() and deadline_us() only compare a count of 3 with the time of the last byte.
 */
#include "platform/line/modem/hayes_escape_detector.h"

namespace kestrel {

void HayesEscapeDetector::reset(int64_t now_us) {
    lastByte_us_ = now_us;
    count_ = 0;
}

void HayesEscapeDetector::onByte(uint8_t byte, int64_t now_us, int escapeChar, int64_t guard_us) {
    const int64_t gap_us = now_us - lastByte_us_;
    lastByte_us_ = now_us;
    if (escapeChar < 0 || byte != escapeChar) {
        count_ = 0;
        return;
    }
    // A fourth escape character breaks the sequence: after the opening silence, with a guard of
    // 1000000 and gaps of 200000, the count runs 1, 2, 3, 0. With a guard of 0 the fourth starts a
    // new count at 1.
    const bool continues = count_ > 0 && count_ < 3 && (guard_us == 0 || gap_us < guard_us);
    if (continues) {
        ++count_;
    } else {
        // Not part of a sequence under way; it may start one.
        count_ = gap_us >= guard_us ? 1 : 0;
    }
}

bool HayesEscapeDetector::escaped(int64_t now_us, int64_t guard_us) const {
    return count_ == 3 && now_us - lastByte_us_ >= guard_us;
}

std::optional<int64_t> HayesEscapeDetector::deadline_us(int64_t guard_us) const {
    if (count_ != 3) return std::nullopt;
    return lastByte_us_ + guard_us;
}

}  // namespace kestrel
