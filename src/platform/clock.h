#pragma once
// The DOS time of day (INT 21h AH=2Ch).

#include <cstdint>

namespace kestrel {

struct DosTime {
    uint8_t hours = 0;       // CH
    uint8_t minutes = 0;     // CL
    uint8_t seconds = 0;     // DH
    uint8_t hundredths = 0;  // DL
};

class DosClock {
  public:
    virtual ~DosClock() = default;
    // A delivery point: pending interrupts run first.
    virtual DosTime timeOfDay() = 0;
    // Said at the end of each pass of a wait loop: the pass watched only
    // keys, the line and clock deadlines, the earliest of which is the time
    // of day `timeOfDay_cs` (centiseconds since midnight); -1 when the pass
    // read the clock for anything else. Not a delivery point. A machine on a
    // virtual clock may then move time on over the passes that cannot see
    // anything change.
    virtual void passAwaits(int32_t timeOfDay_cs) { (void)timeOfDay_cs; }
};

}  // namespace kestrel
