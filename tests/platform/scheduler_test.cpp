// The scheduler's delivery points on a small board that counts what it is
// asked to do: when the lines are serviced, what a point nested in the board
// does, when idle points make a wait (and how many after a busy pass), the
// last look before a wait, the shutdown request, and the waits left out for
// a backlog at full speed.

#include "platform/pc/scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/host/host_clock.h"
#include "platform/pc/clock_skipper.h"
#include "platform/pc/dos_clock_model.h"
#include "platform/types.h"

namespace kestrel {
namespace {

// A clock that moves only when told, taken for a virtual one or for the
// host's real one.
class HandClock : public HostClock {
  public:
    explicit HandClock(bool isVirtual) : virtual_(isVirtual) {}
    int64_t now_us() override { return now_us_; }
    int64_t timeOfDay_us() override { return 12LL * 3600 * 1000000 + now_us_; }
    bool isVirtual() const override { return virtual_; }
    void advance_us(int64_t delta) override { now_us_ += delta; }

  private:
    bool virtual_;
    int64_t now_us_ = 0;
};

class CountingBoard : public Scheduler::Board {
  public:
    explicit CountingBoard(HostClock& clock) : clock_(clock) {}
    void serviceLines() override {
        ++services;
        if (onService) onService();
    }
    void updateDevices() override { ++updates; }
    void deliverInterrupts() override { ++deliveries; }
    bool takesInterrupts() override { return interrupts; }
    bool fullSpeed() override { return full; }
    void sleep() override { clock_.advance_us(1000); }

    int services = 0;
    int updates = 0;
    int deliveries = 0;
    bool interrupts = true;
    bool full = false;
    std::function<void()> onService;

  private:
    HostClock& clock_;
};

struct Rig {
    explicit Rig(bool isVirtual = true)
        : clock(isVirtual),
          skipper(clock, TimeOfDaySteps(TimeOfDayStep::Centisecond)),
          board(clock),
          scheduler(clock, board, skipper) {}

    // 'i' an idle point, 'w' one that did something, 'a' something noted,
    // 'e' the end of a pass that awaits a time, 'n' one that awaits none.
    void run(const std::string& script) {
        for (const char c : script) {
            switch (c) {
                case 'i':
                    scheduler.deliveryPoint(true);
                    break;
                case 'w':
                    scheduler.deliveryPoint(false);
                    break;
                case 'a':
                    scheduler.noteActivity();
                    break;
                case 'e':
                    scheduler.passAwaits(awaited_cs);
                    break;
                case 'n':
                    scheduler.passAwaits(-1);
                    break;
                default:
                    FAIL() << "no such step: " << c;
            }
        }
    }

    HandClock clock;
    ClockSkipper skipper;
    CountingBoard board;
    Scheduler scheduler;
    int32_t awaited_cs = 12 * 360000 + 100;
};

std::string repeated(const std::string& part, int times) {
    std::string whole;
    for (int i = 0; i < times; ++i) whole += part;
    return whole;
}

TEST(SchedulerTest, EveryPointRunsTheDevicesAndTheLinesAreServicedWhenDue) {
    {
        SCOPED_TRACE("virtual clock: serviced whenever it moved");
        Rig rig;
        rig.run("ww");
        EXPECT_EQ(rig.board.services, 1);
        EXPECT_EQ(rig.board.updates, 2);
        EXPECT_EQ(rig.board.deliveries, 2);
        rig.clock.advance_us(1);
        rig.run("w");
        EXPECT_EQ(rig.board.services, 2);
    }
    {
        SCOPED_TRACE("real clock: looked at every 16th point, once a millisecond");
        Rig rig(false);
        rig.run("w");
        EXPECT_EQ(rig.board.services, 1);
        rig.clock.advance_us(Scheduler::kServiceInterval_us - 1);
        rig.run(repeated("w", Scheduler::kPointsPerClockLook));
        EXPECT_EQ(rig.board.services, 1);
        rig.clock.advance_us(1);
        rig.run(repeated("w", Scheduler::kPointsPerClockLook - 1));
        EXPECT_EQ(rig.board.services, 1);
        rig.run("w");
        EXPECT_EQ(rig.board.services, 2);
        EXPECT_EQ(rig.board.updates, 1 + 2 * Scheduler::kPointsPerClockLook);
    }
}

// A point reached from inside the board (a handler's port access, a pump)
// keeps the devices current and nothing more: no service, no delivery, and
// it counts for no wait.
TEST(SchedulerTest, APointInsideTheBoardOnlyRunsTheDevices) {
    Rig rig;
    rig.board.onService = [&] { rig.run("iiiiii"); };
    rig.run("w");
    EXPECT_EQ(rig.board.services, 1);
    EXPECT_EQ(rig.board.updates, 7);
    EXPECT_EQ(rig.board.deliveries, 1);
    EXPECT_EQ(rig.scheduler.waits(), 0u);
}

// Idle points in a row make a wait; after a pass of a wait loop that did
// something, the wait takes as many idle points as that pass had (three at
// least, kMaxPassThreshold at most); on the real clock a pass that awaits no
// time starts the count again.
TEST(SchedulerTest, IdlePointsInARowMakeAWait) {
    // A busy pass of eight points without three idle in a row.
    const std::string busy8 = "iwiwiwiwe";
    const std::string busy100 = repeated("iw", 50) + "e";
    struct Case {
        const char* name;
        bool isVirtual;
        std::string script;
        uint64_t waits;
    };
    const Case cases[] = {
        {"three idle points", true, "iii", 1},
        {"six idle points", true, "iiiiii", 2},
        {"two, then one that worked", true, "iiwii", 0},
        {"two, then something noted", true, "iiaiii", 0},
        {"four after something noted", true, "iiaiiii", 1},
        {"seven after a busy pass of eight", true, busy8 + "iiiiiii", 0},
        {"eight after a busy pass of eight", true, busy8 + "iiiiiiii", 1},
        {"two after a busy pass of one", true, "we" + std::string("ii"), 0},
        {"three after a busy pass of one", true, "we" + std::string("iii"), 1},
        {"63 after a busy pass of 100", true, busy100 + repeated("i", 63), 0},
        {"64 after a busy pass of 100", true, busy100 + repeated("i", 64), 1},
        {"three after an idle pass", true, busy8 + "iie" + "iii", 1},
        {"a pass awaiting none, virtual clock", true, "iin" + std::string("i"), 1},
        {"a pass awaiting none, real clock", false, "iin" + std::string("i"), 0},
        {"a pass awaiting a time, real clock", false, "iie" + std::string("i"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.isVirtual);
        rig.run(c.script);
        EXPECT_EQ(rig.scheduler.waits(), c.waits);
    }
}

// Before it waits the scheduler services the board once more: a byte or a
// key that came meanwhile means there is nothing to wait for, and the idle
// points start again.
TEST(SchedulerTest, SomethingFoundAtTheLastLookCancelsTheWait) {
    Rig rig;
    bool arrives = false;
    rig.board.onService = [&] {
        if (arrives) rig.scheduler.noteActivity();
        arrives = false;
    };
    rig.run("w");  // the first service, due at once, finds nothing
    arrives = true;
    const int servicesBefore = rig.board.services;
    rig.run("iii");
    EXPECT_EQ(rig.board.services, servicesBefore + 1);
    EXPECT_EQ(rig.scheduler.waits(), 0u);
    rig.run("ii");
    EXPECT_EQ(rig.scheduler.waits(), 0u);
    rig.run("i");
    EXPECT_EQ(rig.scheduler.waits(), 1u);
}

TEST(SchedulerTest, AShutdownIsThrownOnceWhereTheCpuTakesInterrupts) {
    Rig rig;
    rig.scheduler.requestShutdown();
    EXPECT_TRUE(rig.scheduler.shutdownRequested());
    rig.board.interrupts = false;
    EXPECT_NO_THROW(rig.run("wiw"));
    rig.board.interrupts = true;
    EXPECT_THROW(rig.run("w"), ShutdownRequest);
    EXPECT_NO_THROW(rig.run("wiiiw"));
}

// At full speed a loop that did something since its last wait goes on at
// once instead of waiting, kMaxBacklogPasses times in a row at most; a loop
// that did nothing, or one on a paced line, waits.
TEST(SchedulerTest, AtFullSpeedABusyLoopLeavesOutItsWaitsUpToALimit) {
    const std::string busyPass = "wiii";
    struct Case {
        const char* name;
        bool full;
        std::string pass;
        int passes;
        uint64_t waits;
    };
    const int limit = Scheduler::kMaxBacklogPasses;
    const Case cases[] = {
        {"full speed, busy", true, busyPass, limit, 0},
        {"full speed, busy, one pass more", true, busyPass, limit + 1, 1},
        {"full speed, busy, after the limit again", true, busyPass, 2 * limit + 2, 2},
        {"full speed, idle", true, "iii", 5, 5},
        {"paced, busy", false, busyPass, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.board.full = c.full;
        rig.run(repeated(c.pass, c.passes));
        EXPECT_EQ(rig.scheduler.waits(), c.waits);
    }
}

}  // namespace
}  // namespace kestrel
