#include "core/clock.h"

namespace kestrel {

Clock::Clock(DosClock& dosClock, Keyboard& keyboard, Cpu& cpu)
    : dosClock_(dosClock), keyboard_(keyboard), cpu_(cpu) {}

Centiseconds Clock::now() {
    unknown_ = true;
    return toCentiseconds(dosClock_.timeOfDay());
}

Centiseconds Clock::elapsedWatching(Centiseconds& since, Centiseconds limit) {
    if (since < 0) since += kCentisecondsPerDay;
    const Centiseconds now = toCentiseconds(dosClock_.timeOfDay());
    const Centiseconds elapsed = centisecondsBetween(since, now);
    if (elapsed > limit || limit >= kCentisecondsPerDay / 2) {
        // Passed already: this pass acts on it.
        unknown_ = true;
        return elapsed;
    }
    const Centiseconds ahead = limit + 1 - elapsed;
    if (awaited_ >= 0) {
        // A noted deadline that is zero or at least half a day ahead has been reached during this
        // pass, so the pass becomes unknown.
        const Centiseconds earlier = centisecondsBetween(now, awaited_);
        if (earlier == 0 || earlier >= kCentisecondsPerDay / 2) unknown_ = true;
        if (earlier <= ahead) return elapsed;
    }
    // With limit 100 and 30 elapsed, ahead is 71; from 8639950 that wraps past midnight to 21.
    awaited_ = (now + ahead) % kCentisecondsPerDay;
    return elapsed;
}

void Clock::endPass() {
    dosClock_.passAwaits(unknown_ ? -1 : awaited_);
    awaited_ = -1;
    unknown_ = false;
}

Centiseconds Clock::elapsedSince(Centiseconds& start) {
    if (start < 0) start += kCentisecondsPerDay;
    return centisecondsBetween(start, now());
}

void Clock::delayFor(Centiseconds limit, bool keyAbort) {
    Centiseconds start = now();
    for (;;) {
        // The key is taken out of the buffer and thrown away.
        if (keyAbort && !keyboard_.poll().empty()) return;
        if (!within(start, limit)) return;
        endPass();
        cpu_.idle();
    }
}

Text Clock::waitKey() {
    for (;;) {
        Text key = keyboard_.poll();
        if (!key.empty()) return key;
        cpu_.idle();
    }
}

}  // namespace kestrel
