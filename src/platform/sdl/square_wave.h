#pragma once
// The PC speaker's sound: a square wave of the tone's frequency.

#include <cstdint>
#include <vector>

namespace kestrel {

// Samples for `duration_us` at `rate_hz`, rounded to the nearest sample.
int64_t samplesFor_us(int64_t duration_us, int rate_hz);

// `count` samples of a square wave of `freq_hz` at `rate_hz`, mono 16-bit,
// starting on the high half: sample i is +amplitude while
// floor(2 * i * freq / rate) is even and -amplitude while it is odd, so it
// has exactly `freq_hz` periods a second however the rate divides. A
// frequency of 0 or less gives silence.
std::vector<int16_t> squareWave(int freq_hz, int64_t count, int rate_hz, int16_t amplitude);

}  // namespace kestrel
