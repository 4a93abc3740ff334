#include "core/clock.h"

namespace kestrel {

Clock::Clock(DosClock& dosClock, Keyboard& keyboard, Cpu& cpu)
    : dosClock_(dosClock), keyboard_(keyboard), cpu_(cpu) {}

Centiseconds Clock::clockNow() {
    return toCentiseconds(dosClock_.timeOfDay());
}

Centiseconds Clock::elapsedSince(Centiseconds& start) {
    if (start < 0) start += kCentisecondsPerDay;
    return centisecondsBetween(start, clockNow());
}

void Clock::delayFor(Centiseconds limit, bool keyAbort) {
    Centiseconds start = clockNow();
    for (;;) {
        // The key is taken out of the buffer and thrown away.
        if (keyAbort && !keyboard_.poll().empty()) return;
        if (elapsedSince(start) > limit) return;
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
