// The DOS time of day on the virtual clock: centisecond steps and midnight.

#include <gtest/gtest.h>

#include "platform/pc/dos_clock_model.h"
#include "support/test_machine.h"

namespace kestrel {
namespace {

constexpr int64_t at_us(int h, int m, int s, int cs) {
    return ((h * 3600LL + m * 60 + s) * 100 + cs) * 10000;
}

struct ClockStep {
    int64_t advance_us;
    DosTime expected;
};

TEST(DosClockTest, CountsCentisecondsAndWrapsAtMidnight) {
    TestMachine::Options options;
    options.startTimeOfDay_us = at_us(23, 59, 59, 95);
    TestMachine tm(options);

    const ClockStep steps[] = {
        {0, {23, 59, 59, 95}},
        {9999, {23, 59, 59, 95}},  // still inside the same hundredth
        {1, {23, 59, 59, 96}},
        {40000, {0, 0, 0, 0}},  // midnight
        {at_us(1, 2, 3, 4), {1, 2, 3, 4}},
    };
    for (const ClockStep& step : steps) {
        tm.clock().advance_us(step.advance_us);
        // The clock itself and the conversion (a platform read is an idle
        // delivery point that may move the virtual clock on by itself).
        const DosTime t = DosClockModel::fromMicroseconds(tm.clock().timeOfDay_us());
        EXPECT_EQ(t.hours, step.expected.hours);
        EXPECT_EQ(t.minutes, step.expected.minutes);
        EXPECT_EQ(t.seconds, step.expected.seconds);
        EXPECT_EQ(t.hundredths, step.expected.hundredths);
    }
}

TEST(DosClockTest, ReadsAreIdleDeliveryPointsSoABusyWaitMovesTime) {
    TestMachine tm;
    DosClock& clock = tm.platform().clock;
    const DosTime start = clock.timeOfDay();
    // A loop that waits a second as the logic does, reading the clock only.
    auto centiseconds = [](const DosTime& t) {
        return ((t.hours * 60 + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
    };
    int reads = 0;
    while (centiseconds(clock.timeOfDay()) - centiseconds(start) < 100 && reads < 100000) ++reads;
    EXPECT_LT(reads, 100000);
    EXPECT_GE(tm.now_us(), 1000000);
    EXPECT_LE(tm.now_us(), 1000000 + Machine::kMaxIdleWait_us);
}

}  // namespace
}  // namespace kestrel
