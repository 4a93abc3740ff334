#include "zmodem/zmodem_start_detector.h"

namespace kestrel {

namespace {

constexpr char kStart[] =
    "**\x18"
    "B00";
constexpr std::size_t kStartLength = sizeof(kStart) - 1;
constexpr std::size_t kShownStars = 2;

}  // namespace

Text ZmodemStartDetector::feed(uint8_t byte, bool& started) {
    started = false;
    const char c = static_cast<char>(byte);
    if (c == kStart[matched_]) {
        if (++matched_ == kStartLength) {
            matched_ = 0;
            held_.clear();
            started = true;
            return {};
        }
        if (matched_ <= kShownStars) return Text(1, c);
        held_ += c;
        return {};
    }
    Text shown = held_ + c;
    held_.clear();
    // A third star keeps the last two; any other star may begin a start.
    if (c == '*') {
        matched_ = matched_ == kShownStars ? kShownStars : 1;
    } else {
        matched_ = 0;
    }
    return shown;
}

}  // namespace kestrel
