/*
 * Turns a duration into a sample count and fills that many samples with a two-level wave.
 */
#include "platform/sdl/square_wave.h"

#include <algorithm>

namespace kestrel {

int64_t samplesFor_us(int64_t duration_us, int rate_hz) {
    if (duration_us <= 0 || rate_hz <= 0) return 0;
    // The added half million rounds: 20 us at 44100 Hz is 0.882 samples and gives 1.
    return (duration_us * rate_hz + 500000) / 1000000;
}

std::vector<int16_t> squareWave(int freq_hz, int64_t count, int rate_hz, int16_t amplitude) {
    std::vector<int16_t> samples(static_cast<std::size_t>(std::max<int64_t>(count, 0)), 0);
    if (freq_hz <= 0 || rate_hz <= 0) return samples;
    const auto low = static_cast<int16_t>(-amplitude);
    for (int64_t i = 0; i < count; ++i) {
        // At 1000 Hz and 44100 samples a second, sample 22 gives 0 (high) and sample 23 gives 1
        // (low).
        const int64_t halfPeriods = 2 * i * freq_hz / rate_hz;
        samples[static_cast<std::size_t>(i)] = (halfPeriods % 2 == 0) ? amplitude : low;
    }
    return samples;
}

}  // namespace kestrel
