#pragma once
// Finds the Hayes escape in the data the terminal sends while online: a
// guard time of silence, three escape characters (S2) each less than a guard
// time after the one before, and a guard time of silence again. The guard
// time (S12) is what keeps three escape characters inside data, such as an
// XMODEM block, from being taken as an escape. A guard time of 0 turns the
// timing off: three escape characters in a row are enough.
//
// Time is passed in; the detector reads no clock.

#include <cstdint>
#include <optional>

namespace kestrel {

class HayesEscapeDetector {
  public:
    // The connection went online at `now_us`: silence counts from then.
    void reset(int64_t now_us);
    // One byte from the terminal. `escapeChar` is -1 when the escape is off.
    void onByte(uint8_t byte, int64_t now_us, int escapeChar, int64_t guard_us);
    // True when a complete escape has been followed by the guard time.
    bool escaped(int64_t now_us, int64_t guard_us) const;
    // When escaped() turns true, while three escape characters wait for the
    // silence after them.
    std::optional<int64_t> deadline_us(int64_t guard_us) const;

  private:
    int64_t lastByte_us_ = 0;
    int count_ = 0;  // escape characters in the sequence so far
};

}  // namespace kestrel
