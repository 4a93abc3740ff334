// The devices' sampled view of the real clock: one reading serves a run of
// looks, a fresh reading follows a wait, time never runs backwards, and a
// virtual clock is seen exactly.

#include "platform/pc/sampled_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrel {
namespace {

// A real-looking clock that plays given readings and counts them.
class PlayedClock : public HostClock {
  public:
    explicit PlayedClock(std::vector<int64_t> readings) : readings_(std::move(readings)) {}
    int64_t now_us() override {
        ++reads;
        return readings_.at(next_++);
    }
    int64_t timeOfDay_us() override {
        ++reads;
        return readings_.at(next_++) + 1'000'000;
    }
    bool isVirtual() const override { return false; }
    int reads = 0;

  private:
    std::vector<int64_t> readings_;
    std::size_t next_ = 0;
};

TEST(SampledClock, OneReadingServesARunOfLooksAndAWaitReadsAfresh) {
    PlayedClock host({100, 200, 300});
    SampledClock clock(host);
    for (int i = 0; i < SampledClock::kLooksPerReading; ++i) EXPECT_EQ(clock.now_us(), 100);
    EXPECT_EQ(host.reads, 1);
    EXPECT_EQ(clock.now_us(), 200);  // the run is over: read again
    EXPECT_EQ(host.reads, 2);
    clock.readAfresh();
    EXPECT_EQ(clock.now_us(), 300);
    EXPECT_EQ(host.reads, 3);
}

TEST(SampledClock, TheSteadyTimeNeverRunsBackwards) {
    PlayedClock host({500, 400, 600});
    SampledClock clock(host);
    EXPECT_EQ(clock.now_us(), 500);
    clock.readAfresh();
    EXPECT_EQ(clock.now_us(), 500);
    clock.readAfresh();
    EXPECT_EQ(clock.now_us(), 600);
}

TEST(SampledClock, TheTimeOfDayIsSampledOnItsOwn) {
    PlayedClock host({10, 20});
    SampledClock clock(host);
    EXPECT_EQ(clock.timeOfDay_us(), 1'000'010);
    EXPECT_EQ(clock.now_us(), 20);
    EXPECT_EQ(clock.timeOfDay_us(), 1'000'010);
    EXPECT_EQ(host.reads, 2);
}

TEST(SampledClock, AVirtualClockIsSeenAtEveryLook) {
    VirtualHostClock host(0);
    SampledClock clock(host);
    EXPECT_TRUE(clock.isVirtual());
    EXPECT_EQ(clock.now_us(), 0);
    clock.advance_us(7);
    EXPECT_EQ(clock.now_us(), 7);
    EXPECT_EQ(host.now_us(), 7);
}

}  // namespace
}  // namespace kestrel
