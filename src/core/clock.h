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

// Whole seconds of `elapsed`, a half going to the even neighbour, as the
// transfer windows and the dialer show them.
constexpr int32_t roundedSeconds(Centiseconds elapsed) {
    int32_t seconds = elapsed / 100;
    const int32_t rest = elapsed % 100;
    if (rest > 50 || (rest == 50 && seconds % 2 != 0)) ++seconds;
    return seconds;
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

    Centiseconds now();
    // Time passed since start, across at most one midnight; a negative start
    // is first normalised in the caller's variable.
    Centiseconds elapsedSince(Centiseconds& start);

    // Wait loops: a pass that reads the clock only through these two and
    // ends with endPass() tells the platform the earliest moment it can
    // behave differently (any other read in the pass makes that unknown),
    // so a machine on a virtual clock may move over the passes in between.
    // elapsedWatching is elapsedSince for a pass whose next change comes
    // when the time passed exceeds `limit`.
    Centiseconds elapsedWatching(Centiseconds& since, Centiseconds limit);
    // No more than `limit` has passed since `since`.
    bool within(Centiseconds& since, Centiseconds limit) {
        return elapsedWatching(since, limit) <= limit;
    }
    void endPass();
    // Waits until more than `limit` has passed; with keyAbort a key press ends
    // the wait early and the key is discarded.
    void delayFor(Centiseconds limit, bool keyAbort);
    // Waits without limit for a key and returns its text.
    Text waitKey();

  private:
    // The pass under way: the earliest time of day it watches for, or
    // unknown.
    Centiseconds awaited_ = -1;
    bool unknown_ = false;
    DosClock& dosClock_;
    Keyboard& keyboard_;
    Cpu& cpu_;
};

}  // namespace kestrel
