#pragma once
// Full speed, the one line speed that is not a number of bits a second:
// named once for the logic, the emulated UART's driver and the files kept
// between runs.

#include <cstdint>

#include "platform/types.h"

namespace kestrel {

// The speed value for no character time (the word Bfull, speed = "full"):
// a network line then runs as fast as both ends take its bytes. Not a rate
// the divisor latch can hold, so no division ever sees it.
constexpr int32_t kFullSpeed_bps = 0;

inline bool isFullSpeed(int32_t speed_bps) {
    return speed_bps == kFullSpeed_bps;
}

// A speed as the screens and the files show it: "full speed", or the rate.
inline Text speedText(int32_t speed_bps) {
    return isFullSpeed(speed_bps) ? Text("full speed") : std::to_string(speed_bps);
}

// The same with the unit a rate has: "full speed" or "2400 bit/s".
inline Text speedWithUnit(int32_t speed_bps) {
    return speedText(speed_bps) + (isFullSpeed(speed_bps) ? "" : " bit/s");
}

}  // namespace kestrel
