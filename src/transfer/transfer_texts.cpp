#include "transfer/transfer_texts.h"

#include <cmath>
#include <string>

namespace kestrel::transfer_texts {

namespace {

// The last two characters of "00" followed by the digits of v.
Text twoDigits(int64_t value) {
    const Text digits = "00" + std::to_string(value);
    return digits.substr(digits.size() - 2);
}

}  // namespace

Text timeText(Centiseconds elapsed) {
    const int64_t seconds = roundedSeconds(elapsed);
    const int64_t hours = seconds / 3600;
    const int64_t minutes = seconds / 60 - hours * 60;
    const int64_t secs = seconds % 60;
    Text text;
    if (hours != 0) text = twoDigits(hours) + ":";
    return text + twoDigits(minutes) + ":" + twoDigits(secs);
}

Text speedText(int32_t position, Centiseconds elapsed) {
    if (elapsed == 0) return "0.0     ";
    // nearbyint rounds halves to even in the default rounding mode.
    const double tenths = static_cast<double>(position) / static_cast<double>(elapsed) * 1000.0;
    const Text digits = std::to_string(static_cast<int64_t>(std::nearbyint(tenths)));
    return digits.substr(0, digits.size() - 1) + "." + digits.back() + "   ";
}

}  // namespace kestrel::transfer_texts
