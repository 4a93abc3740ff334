#pragma once
// The program's one clock: the DOS time of day in centiseconds, elapsed time
// across midnight, busy-wait delays and key waits.

#include <cstdint>

#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/keyboard.h"
#include "platform/types.h"

namespace kestrel {

using Centiseconds = int32_t;
constexpr Centiseconds kCentisecondsPerDay = 8640000;

class Clock {
public:
    Clock(DosClock& dosClock, Keyboard& keyboard, Cpu& cpu);

    Centiseconds clockNow();
    // Time passed since start, across at most one midnight; a negative start
    // is first normalised in the caller's variable.
    Centiseconds elapsedSince(Centiseconds& start);
    // Waits until more than `limit` has passed; with keyAbort a key press ends
    // the wait early and the key is discarded.
    void delayFor(Centiseconds limit, bool keyAbort);
    // Waits without limit for a key and returns its text.
    Text waitKey();

private:
    DosClock& dosClock_;
    Keyboard& keyboard_;
    Cpu& cpu_;
};

}  // namespace kestrel
