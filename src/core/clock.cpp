#include "core/clock.h"

namespace kestrel {

Clock::Clock(DosClock& dosClock, Keyboard& keyboard, Cpu& cpu)
    : dosClock_(dosClock), keyboard_(keyboard), cpu_(cpu) {}

Centiseconds Clock::clockNow() { return 0; }
Centiseconds Clock::elapsedSince(Centiseconds& start) { return clockNow() - start; }
void Clock::delayFor(Centiseconds, bool) {}
Text Clock::waitKey() { return keyboard_.poll(); }

}  // namespace kestrel
