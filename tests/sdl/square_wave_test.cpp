// The speaker's square wave: length in samples and exact periods.

#include "platform/sdl/square_wave.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrel {

namespace {

constexpr int kRate = 48000;
constexpr int16_t kAmp = 1000;

// Sign changes, and the shortest and longest run of equal samples.
struct WaveShape {
    int changes = 0;
    int shortestRun = 1 << 30;
    int longestRun = 0;
};

WaveShape shapeOf(const std::vector<int16_t>& samples) {
    WaveShape s;
    int run = 1;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i] != samples[i - 1]) {
            ++s.changes;
            s.shortestRun = std::min(s.shortestRun, run);
            s.longestRun = std::max(s.longestRun, run);
            run = 1;
        } else {
            ++run;
        }
    }
    return s;
}

TEST(SquareWave, SampleCountsFollowTheDuration) {
    EXPECT_EQ(samplesFor_us(1000000 / 6, kRate), 8000);  // 1/6 s
    EXPECT_EQ(samplesFor_us(145833, kRate), 7000);       // 7/8 of it
    EXPECT_EQ(samplesFor_us(5495, kRate), 264);          // 0.1 tick of 1/18.2 s
    EXPECT_EQ(samplesFor_us(0, kRate), 0);
    EXPECT_EQ(samplesFor_us(-5, kRate), 0);
}

TEST(SquareWave, OneSecondHoldsExactlyTheFrequencysPeriods) {
    // The tones the program plays: bell, low tone, connect note, alarm.
    for (const int freq : {880, 147, 165, 300, 450, 600}) {
        const std::vector<int16_t> wave = squareWave(freq, kRate, kRate, kAmp);
        ASSERT_EQ(wave.size(), static_cast<std::size_t>(kRate));
        EXPECT_EQ(wave.front(), kAmp) << freq;
        for (const int16_t s : wave) ASSERT_TRUE(s == kAmp || s == -kAmp) << freq;
        const WaveShape shape = shapeOf(wave);
        // 2f half periods in a second: 2f - 1 changes inside it.
        EXPECT_EQ(shape.changes, 2 * freq - 1) << freq;
        // Half periods differ by at most one sample.
        const int half = kRate / (2 * freq);
        EXPECT_GE(shape.shortestRun, half) << freq;
        EXPECT_LE(shape.longestRun, half + 1) << freq;
    }
}

TEST(SquareWave, NoFrequencyIsSilence) {
    const std::vector<int16_t> wave = squareWave(0, 100, kRate, kAmp);
    ASSERT_EQ(wave.size(), 100u);
    for (const int16_t s : wave) EXPECT_EQ(s, 0);
    EXPECT_TRUE(squareWave(880, 0, kRate, kAmp).empty());
}

}  // namespace

}  // namespace kestrel
