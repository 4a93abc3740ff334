// The pass skipper on its own, fed the points and pass ends a wait loop
// makes: when a loop counts as repeating itself, how far one wait of such a
// loop may move the virtual clock (whole periods, never past the awaited
// time, a deadline, the frontend's next look or midnight), and how long the
// real clock's sleep lasts.

#include "platform/pc/clock_skipper.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/pc/dos_clock_model.h"

namespace kestrel {
namespace {

constexpr int64_t at_us(int h, int m, int s, int cs) {
    return ((h * 3600LL + m * 60 + s) * 100 + cs) * 10000;
}
constexpr int32_t at_cs(int h, int m, int s, int cs) {
    return static_cast<int32_t>(at_us(h, m, s, cs) / 10000);
}
constexpr int64_t kNoon_us = at_us(12, 0, 0, 0);
constexpr int32_t kNoon_cs = at_cs(12, 0, 0, 0);
// A step of the time of day on the centisecond clock.
constexpr int64_t kHalfCs_us = 5000;

// The first BIOS tick that starts at `timeOfDay_us` or after it.
int64_t firstTickFrom(int64_t timeOfDay_us) {
    const int64_t tick = DosClockModel::tickAt(timeOfDay_us);
    const int64_t start_us = DosClockModel::tickStart_us(tick);
    return start_us >= timeOfDay_us ? start_us : DosClockModel::tickStart_us(tick + 1);
}

struct Rig {
    explicit Rig(TimeOfDayStep step = TimeOfDayStep::Centisecond, int64_t start_us = kNoon_us)
        : clock(start_us), steps(step), skipper(clock, steps) {}

    // The points of a pass so far: 'i' an idle one, 'w' one that worked.
    void points(std::string_view marks) {
        for (const char mark : marks) skipper.notePoint(mark == 'i');
    }
    // A whole pass that ends awaiting `awaited_cs`.
    void pass(std::string_view marks, int32_t awaited_cs) {
        points(marks);
        skipper.passAwaits(awaited_cs);
    }
    // The wait the machine would make now.
    ClockSkipper::Wait wait(int64_t deadline_us = -1) {
        return {clock.now_us(), steps.untilNextAt_us(clock.timeOfDay_us()), deadline_us};
    }
    // Two matching passes, then one with a wait after its last point: the
    // wait that the next one at that point finds the loop's period by.
    void steadyWithAWait(std::string_view marks, int32_t awaited_cs) {
        pass(marks, awaited_cs);
        pass(marks, awaited_cs);
        points(marks);
        clock.advanceTo_us(skipper.skipTo_us(wait(), -1));
        skipper.passAwaits(awaited_cs);
    }
    // How far the next wait after the last point of such a loop jumps.
    int64_t steadyJump(std::string_view marks, int32_t awaited_cs, int64_t deadline_us = -1,
                       int64_t look_us = -1) {
        steadyWithAWait(marks, awaited_cs);
        points(marks);
        const ClockSkipper::Wait second = wait(deadline_us);
        return skipper.skipTo_us(second, look_us) - second.now_us;
    }

    VirtualHostClock clock;
    TimeOfDaySteps steps;
    ClockSkipper skipper;
};

// A loop repeats itself only when its last two passes had the same points,
// all idle, awaited the same time, and nothing was noted in them.
TEST(ClockSkipperTest, ALoopIsSteadyOnlyWhenTwoIdlePassesMatch) {
    struct Case {
        const char* name;
        const char* first;
        int32_t firstAwaits;
        const char* second;
        int32_t secondAwaits;
        bool activity;
        bool steady;
    };
    const int32_t t = kNoon_cs + 100;
    const Case cases[] = {
        {"matching idle passes", "iii", t, "iii", t, false, true},
        {"another awaited time", "iii", t, "iii", t + 1, false, false},
        {"no awaited time", "iii", -1, "iii", -1, false, false},
        {"a point that worked", "iii", t, "iwi", t, false, false},
        {"another count of points", "iii", t, "iiii", t, false, false},
        {"a byte noted in the pass", "iii", t, "iii", t, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.pass(c.first, c.firstAwaits);
        rig.points(c.second);
        if (c.activity) rig.skipper.noteActivity();
        rig.skipper.passAwaits(c.secondAwaits);
        EXPECT_EQ(rig.skipper.steady(), c.steady);
    }
}

// The scheduler's threshold after a busy pass comes from here: the points
// of the last pass when it worked, none when it only waited.
TEST(ClockSkipperTest, TellsThePointsOfTheLastPassOnlyWhenItWorked) {
    Rig rig;
    EXPECT_EQ(rig.skipper.lastActivePassPoints(), 0);
    rig.pass("iiwiiii", kNoon_cs + 5);
    EXPECT_EQ(rig.skipper.lastActivePassPoints(), 7);
    rig.pass("iiiii", kNoon_cs + 5);
    EXPECT_EQ(rig.skipper.lastActivePassPoints(), 0);
    rig.points("ii");
    rig.skipper.noteActivity();
    rig.skipper.passAwaits(kNoon_cs + 5);
    EXPECT_EQ(rig.skipper.lastActivePassPoints(), 2);
}

// One wait of a steady loop stands for every step up to the one at which
// the awaited time can be read, and for no more: a deadline, the
// frontend's next look and midnight each stop it on the way.
TEST(ClockSkipperTest, AWaitOfASteadyLoopJumpsToWhatComesFirst) {
    struct Case {
        const char* name;
        TimeOfDayStep step;
        int64_t start_us;
        int32_t awaited_cs;
        int64_t deadline_in_us;  // from the jumping wait; -1 for none
        int64_t look_in_us;
        int64_t jump_us;
    };
    const Case cases[] = {
        {"to the awaited hundredth", TimeOfDayStep::Centisecond, kNoon_us, kNoon_cs + 100, -1, -1,
         1'000'000 - kHalfCs_us},
        {"to a deadline", TimeOfDayStep::Centisecond, kNoon_us, kNoon_cs + 100, 300'000, -1,
         300'000},
        {"to the frontend's look", TimeOfDayStep::Centisecond, kNoon_us, kNoon_cs + 100, -1,
         250'000, 250'000},
        {"short of midnight", TimeOfDayStep::Centisecond, at_us(23, 59, 59, 50), at_cs(0, 0, 0, 50),
         -1, -1, 500'000 - 2 * kHalfCs_us},
        // From the tick after noon (where the first wait went) to the
        // first tick that starts in the awaited hundredth or later.
        {"to the awaited tick", TimeOfDayStep::BiosTick, kNoon_us, kNoon_cs + 100, -1, -1,
         firstTickFrom(kNoon_us + 1'000'000) - firstTickFrom(kNoon_us)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.step, c.start_us);
        // Host-clock times; the jumping wait comes one step after the start.
        const int64_t jumpFrom_us = rig.wait().step_us;
        const int64_t deadline_us = c.deadline_in_us < 0 ? -1 : jumpFrom_us + c.deadline_in_us;
        const int64_t look_us = c.look_in_us < 0 ? -1 : jumpFrom_us + c.look_in_us;
        EXPECT_EQ(rig.steadyJump("iii", c.awaited_cs, deadline_us, look_us), c.jump_us);
    }
}

// A loop whose waits fall at two points of its pass by turns has a period
// of two waits: a jump then stands for an odd number of steps, so the loop
// goes on from the point of the pass at which stepping would be.
TEST(ClockSkipperTest, AJumpIsWholePeriodsOfTheLoop) {
    Rig rig;
    const int32_t awaited = kNoon_cs + 100;
    rig.pass("iiii", awaited);
    rig.pass("iiii", awaited);
    // A wait after every second point of a four-point pass: the waits fall
    // at its points 2 and 4 by turns.
    rig.points("ii");
    rig.clock.advanceTo_us(rig.skipper.skipTo_us(rig.wait(), -1));
    rig.points("ii");
    rig.clock.advanceTo_us(rig.skipper.skipTo_us(rig.wait(), -1));
    rig.skipper.passAwaits(awaited);
    rig.points("ii");
    const ClockSkipper::Wait wait = rig.wait();
    const int64_t steps = (rig.skipper.skipTo_us(wait, -1) - wait.now_us) / kHalfCs_us;
    EXPECT_GT(steps, 1);
    EXPECT_EQ((steps - 1) % 2, 0) << steps;
    // And short of the step at which the awaited time is read.
    EXPECT_LT(rig.steps.readAt_cs(rig.clock.timeOfDay_us() + steps * kHalfCs_us), awaited);
}

// What breaks a loop's repeat leaves the wait as it is: a key or a byte
// noted, or a deadline that cuts the wait short of the step (after which
// the period has to be found again).
TEST(ClockSkipperTest, ABrokenRepeatLeavesTheWaitAsItIs) {
    const int32_t awaited = kNoon_cs + 100;
    {
        Rig rig;
        rig.steadyWithAWait("iii", awaited);
        rig.points("ii");
        rig.skipper.noteActivity();
        rig.points("i");
        const ClockSkipper::Wait wait = rig.wait();
        EXPECT_EQ(rig.skipper.skipTo_us(wait, -1), wait.until_us());
    }
    {
        Rig rig;
        rig.steadyWithAWait("iii", awaited);
        rig.points("iii");
        const ClockSkipper::Wait cut = rig.wait(rig.clock.now_us() + 1000);
        EXPECT_TRUE(cut.cut());
        EXPECT_EQ(rig.skipper.skipTo_us(cut, -1), cut.now_us + 1000);
        rig.clock.advanceTo_us(cut.until_us());
        rig.skipper.passAwaits(awaited);
        // The first wait after the cut finds no period yet.
        rig.points("iii");
        const ClockSkipper::Wait next = rig.wait();
        EXPECT_EQ(rig.skipper.skipTo_us(next, -1), next.until_us());
    }
}

// On the real clock a pass that repeats an idle one, so far, sleeps to the
// step at which the awaited time is read (or an earlier deadline); any
// other pass sleeps no longer than the machine's own wait.
TEST(ClockSkipperTest, OnTheRealClockARepeatedIdlePassSleepsUntilTheAwaitedStep) {
    struct Case {
        const char* name;
        const char* last;
        int32_t awaitedIn_cs;  // from noon; -1 for none
        const char* sofar;
        int64_t deadlineIn_us;
        int64_t sleep_us;
    };
    const Case cases[] = {
        {"to the awaited time", "iii", 34, "ii", -1, 340'000},
        {"to an earlier deadline", "iii", 34, "ii", 120'000, 120'000},
        {"after a pass that worked", "iwi", 34, "i", -1, kHalfCs_us},
        {"a point that worked in this pass", "iii", 34, "iw", -1, kHalfCs_us},
        {"longer than the last pass", "iii", 34, "iiii", -1, kHalfCs_us},
        {"no awaited time", "iii", -1, "ii", -1, kHalfCs_us},
        {"before the pass made a point", "iii", 34, "", -1, kHalfCs_us},
        {"a deadline before the step", "iii", 34, "ii", 2000, 2000},
        {"the awaited time already read", "iii", 0, "ii", -1, kHalfCs_us},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.pass(c.last, c.awaitedIn_cs < 0 ? -1 : kNoon_cs + c.awaitedIn_cs);
        rig.points(c.sofar);
        const ClockSkipper::Wait wait =
            rig.wait(c.deadlineIn_us < 0 ? -1 : rig.clock.now_us() + c.deadlineIn_us);
        EXPECT_EQ(rig.skipper.sleepTo_us(wait) - wait.now_us, c.sleep_us);
    }
}

}  // namespace
}  // namespace kestrel
