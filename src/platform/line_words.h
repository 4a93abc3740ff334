#pragma once
// The words of a line that the logic and the files kept between runs share:
// which speeds the UART's divisor gives, the framings, the line kinds and
// the character sets, as the directory file and the screens write them.

#include <cstdint>
#include <optional>

#include "platform/line_speed.h"
#include "platform/types.h"
#include "platform/uart_registers.h"

namespace kestrel {

// How the modem treats the connection: its own choice (S50), raw TCP, or
// telnet from the first byte.
enum class LineKind { Detect, Raw, Telnet };

// A speed the UART's divisor gives exactly, 300 bit/s up to 115200, or
// full speed.
inline bool validSpeed(int32_t speed_bps) {
    constexpr int32_t kSlowest_bps = 300;
    if (isFullSpeed(speed_bps)) return true;
    return speed_bps >= kSlowest_bps && speed_bps <= uart::kDivisorClock_bps &&
           uart::kDivisorClock_bps % speed_bps == 0;
}

inline bool validFraming(const Text& framing) {
    return framing == "8N1" || framing == "7E1";
}

inline const char* lineWord(LineKind line) {
    switch (line) {
        case LineKind::Raw:
            return "raw";
        case LineKind::Telnet:
            return "telnet";
        case LineKind::Detect:
            break;
    }
    return "detect";
}

inline std::optional<LineKind> lineFromWord(const Text& word) {
    for (LineKind line : {LineKind::Detect, LineKind::Raw, LineKind::Telnet}) {
        if (word == lineWord(line)) return line;
    }
    return std::nullopt;
}

inline const char* charsetWord(int16_t charset) {
    return charset == 0 ? "upper" : "lower";
}

inline std::optional<int16_t> charsetFromWord(const Text& word) {
    if (word == "upper") return int16_t{0};
    if (word == "lower") return int16_t{1};
    return std::nullopt;
}

}  // namespace kestrel
