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

// A DOS time of day (INT 21h AH=2Ch registers) as centiseconds since
// midnight. Only the low five bits of the hour count.
constexpr Centiseconds toCentiseconds(const DosTime& time) {
    return Centiseconds{time.hundredths} + Centiseconds{time.seconds} * 100 +
           Centiseconds{time.minutes} * 6000 + Centiseconds(time.hours & 31) * 360000;
}

// Centiseconds from `start` to `now`, both times of day, across at most one
// midnight.
constexpr Centiseconds centisecondsBetween(Centiseconds start, Centiseconds now) {
    Centiseconds elapsed = now - start;
    if (elapsed < 0) elapsed += kCentisecondsPerDay;
    return elapsed;
}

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
