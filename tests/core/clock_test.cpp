// The centisecond clock on the virtual clock: the DOS time of day as
// centiseconds, elapsed time across midnight, delays with and without a key
// abort, and the wait for a key.

#include "core/clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "support/test_machine.h"

namespace kestrel::test {
namespace {

constexpr int64_t kCs_us = 10'000;

int64_t timeOfDay_us(int hours, int minutes, int seconds, int hundredths) {
    return ((int64_t{hours} * 60 + minutes) * 60 + seconds) * 1'000'000 +
           int64_t{hundredths} * kCs_us;
}

// The machine's keyboard, plus keys that arrive at a set virtual time, so a
// wait can be seen to end when the key comes and not before.
class TimedKeyboard : public Keyboard {
  public:
    explicit TimedKeyboard(TestMachine& tm) : tm_(tm) {}
    void pressAt(int64_t at_us, Text key) {
        keys_.emplace_back(at_us, std::move(key));
        tm_.lookAt_us(at_us);
    }
    Text poll() override {
        Text key = tm_.platform().keyboard.poll();  // a delivery point: time may move
        if (!key.empty()) return key;
        if (keys_.empty() || tm_.now_us() < keys_.front().first) return Text();
        key = keys_.front().second;
        keys_.pop_front();
        return key;
    }

  private:
    TestMachine& tm_;
    std::deque<std::pair<int64_t, Text>> keys_;
};

class ClockTest : public ::testing::Test {
  protected:
    void startAt(int64_t timeOfDay_us) {
        TestMachine::Options options;
        options.startTimeOfDay_us = timeOfDay_us;
        tm_ = std::make_unique<TestMachine>(options);
        keyboard_ = std::make_unique<TimedKeyboard>(*tm_);
        clock_ = std::make_unique<Clock>(tm_->platform().clock, *keyboard_, tm_->platform().cpu);
    }
    void SetUp() override { startAt(timeOfDay_us(12, 0, 0, 0)); }

    TestMachine& tm() { return *tm_; }
    TimedKeyboard& keyboard() { return *keyboard_; }
    Clock& clock() { return *clock_; }

  private:
    std::unique_ptr<TestMachine> tm_;
    std::unique_ptr<TimedKeyboard> keyboard_;
    std::unique_ptr<Clock> clock_;
};

TEST_F(ClockTest, ClockNowCountsCentisecondsSinceMidnight) {
    struct Case {
        int h, m, s, cs;
        Centiseconds now;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},           {0, 0, 1, 5, 105},         {12, 0, 0, 0, 4320000},
        {13, 45, 30, 25, 4953025}, {23, 59, 59, 99, 8639999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        startAt(timeOfDay_us(c.h, c.m, c.s, c.cs));
        EXPECT_EQ(clock().now(), c.now);
    }
    // Only the low five bits of CH count as the hour.
    EXPECT_EQ(toCentiseconds(DosTime{33, 0, 0, 0}), 360000);
}

TEST_F(ClockTest, ElapsedSinceCountsAcrossMidnight) {
    startAt(timeOfDay_us(23, 59, 59, 90));
    Centiseconds start = clock().now();
    ASSERT_EQ(start, 8639990);
    tm().advance_us(20 * kCs_us);
    EXPECT_EQ(clock().now(), 10);
    EXPECT_EQ(clock().elapsedSince(start), 20);
    EXPECT_EQ(start, 8639990);

    // A negative start is first made a time of day in the caller's variable.
    Centiseconds negative = -100;
    EXPECT_EQ(clock().elapsedSince(negative), 110);
    EXPECT_EQ(negative, 8639900);

    // A start of 0 gives the time of day itself.
    Centiseconds zero = 0;
    EXPECT_EQ(clock().elapsedSince(zero), 10);
}

TEST_F(ClockTest, DelayForReturnsOnceMoreThanTheLimitHasPassed) {
    struct Case {
        int64_t start_us;
        Centiseconds limit;
    };
    const Case cases[] = {
        {timeOfDay_us(12, 0, 0, 0), 200},
        {timeOfDay_us(12, 0, 0, 0) + 4'321, 200},  // starting inside a centisecond
        {timeOfDay_us(12, 0, 0, 0), 0},            // as soon as the clock moves on
        {timeOfDay_us(23, 59, 59, 50), 100},       // across midnight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start_us << " " << c.limit);
        startAt(c.start_us);
        Centiseconds start = clock().now();
        clock().delayFor(c.limit, false);
        EXPECT_EQ(clock().elapsedSince(start), c.limit + 1);
    }
}

TEST_F(ClockTest, AKeyEndsAnAbortableDelayAndIsLost) {
    Centiseconds start = clock().now();
    keyboard().pressAt(tm().now_us() + 50 * kCs_us, "k");
    clock().delayFor(200, true);
    const Centiseconds waited = clock().elapsedSince(start);
    EXPECT_GE(waited, 50);
    EXPECT_LE(waited, 51);
    EXPECT_EQ(keyboard().poll(), "");
}

// A delay's passes let the virtual clock move over the steps in which
// nothing can change: the delay must end at the very moment, and read the
// very time, that stepping through every tick gives, in a few waits.
TEST_F(ClockTest, ADelayEndsWhereSteppingEndsItInAFewWaits) {
    struct Case {
        TimeOfDayStep step;
        int64_t start_us;
        Centiseconds limit;
        bool keyAbort;
    };
    const int64_t noon = timeOfDay_us(12, 0, 0, 0);
    const int64_t beforeMidnight = timeOfDay_us(23, 59, 58, 0);
    const Case cases[] = {
        {TimeOfDayStep::Centisecond, noon, 0, false},
        {TimeOfDayStep::Centisecond, noon, 1, true},
        {TimeOfDayStep::Centisecond, noon + 3'000, 7, false},
        {TimeOfDayStep::Centisecond, noon, 250, true},
        {TimeOfDayStep::Centisecond, noon + 7'777, 6000, false},
        {TimeOfDayStep::Centisecond, beforeMidnight, 500, true},
        {TimeOfDayStep::BiosTick, noon, 5, false},
        {TimeOfDayStep::BiosTick, noon, 6, true},
        {TimeOfDayStep::BiosTick, noon + 12'345, 120, false},
        {TimeOfDayStep::BiosTick, noon, 6000, true},
        {TimeOfDayStep::BiosTick, beforeMidnight, 500, false},
    };
    for (const Case& c : cases) {
        struct Run {
            int64_t end_us;
            Centiseconds read;
            uint64_t waits;
        };
        auto run = [&](bool stepping) {
            TestMachine::Options options;
            options.timeOfDayStep = c.step;
            options.startTimeOfDay_us = c.start_us;
            TestMachine tm(options);
            tm.lookAtEveryStep(stepping);
            TimedKeyboard keyboard(tm);
            Clock clock(tm.platform().clock, keyboard, tm.platform().cpu);
            clock.delayFor(c.limit, c.keyAbort);
            const uint64_t waits = tm.machine().waits();
            return Run{tm.now_us(), clock.now(), waits};
        };
        const Run stepped = run(true);
        const Run skipped = run(false);
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << " from " << c.start_us);
        EXPECT_EQ(skipped.end_us, stepped.end_us);
        EXPECT_EQ(skipped.read, stepped.read);
        EXPECT_LE(skipped.waits, 10u);
        if (c.limit >= 250) {
            EXPECT_GT(stepped.waits, 40u);
        }
    }
}

TEST_F(ClockTest, AKeyDoesNotEndADelayWithoutKeyAbortAndStaysWaiting) {
    tm().pressKey("k");
    Centiseconds start = clock().now();
    clock().delayFor(30, false);
    EXPECT_EQ(clock().elapsedSince(start), 31);
    EXPECT_EQ(keyboard().poll(), "k");
}

TEST_F(ClockTest, WaitKeyWaitsForTheKeyAndReturnsAnExtendedKeyWhole) {
    const Text altX = TestMachine::extended(45);
    keyboard().pressAt(tm().now_us() + 3'000'000, altX);
    Centiseconds start = clock().now();
    EXPECT_EQ(clock().waitKey(), altX);
    EXPECT_GE(clock().elapsedSince(start), 300);
    EXPECT_LE(clock().elapsedSince(start), 301);

    tm().type("ab");
    EXPECT_EQ(clock().waitKey(), "a");
    EXPECT_EQ(clock().waitKey(), "b");
}

}  // namespace
}  // namespace kestrel::test
