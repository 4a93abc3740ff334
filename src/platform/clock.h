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
};

}  // namespace kestrel
