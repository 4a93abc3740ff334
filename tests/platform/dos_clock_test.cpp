// The DOS time of day on the virtual clock: centisecond steps and midnight,
// and the BIOS timer ticks it moves with on a PC.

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

TEST(DosClockTest, BiosTicksMoveTheHundredthsInStepsOfFiveOrSix) {
    // Ten seconds read every millisecond, starting just before midnight.
    const int64_t start_us = kMicrosecondsPerDay - 5'000'000;
    int changes = 0;
    int previous = -1;
    for (int64_t t = start_us; t < start_us + 10'000'000; t += 1000) {
        const int64_t tod = t % kMicrosecondsPerDay;
        const DosTime d = DosClockModel::ticked(tod);
        const int cs = ((d.hours * 60 + d.minutes) * 60 + d.seconds) * 100 + d.hundredths;
        if (previous >= 0 && cs != previous) {
            ++changes;
            const int step = (cs - previous + 8640000) % 8640000;
            // The last tick of the BIOS day lasts until midnight.
            if (cs != 0) {
                EXPECT_TRUE(step == 5 || step == 6) << tod << " " << step;
            } else {
                EXPECT_EQ(previous, 8639994);  // 23:59:59.94
            }
        }
        previous = cs;
        // The next tick is the first moment the reading changes.
        const int64_t wait = DosClockModel::untilNextTick_us(tod);
        EXPECT_GT(wait, 0);
        if (DosClockModel::tickAt(tod) + 1 < bios_timer::kTicksPerDay) {
            EXPECT_LE(wait, bios_timer::kTick_us);
        }
        EXPECT_EQ(DosClockModel::tickAt(tod + wait - 1), DosClockModel::tickAt(tod));
        const int64_t next = DosClockModel::tickAt((tod + wait) % kMicrosecondsPerDay);
        EXPECT_EQ(next, (DosClockModel::tickAt(tod) + 1) % bios_timer::kTicksPerDay);
    }
    EXPECT_NEAR(changes, 182, 2);
    // The BIOS count just before midnight, and the first tick of the day.
    EXPECT_EQ(DosClockModel::tickAt(kMicrosecondsPerDay - 1), 0x1800AF);
    EXPECT_EQ(DosClockModel::untilNextTick_us(kMicrosecondsPerDay - 1), 1);
    const DosTime midnight = DosClockModel::ticked(0);
    EXPECT_EQ(midnight.hours + midnight.minutes + midnight.seconds + midnight.hundredths, 0);
}

}  // namespace
}  // namespace kestrel
