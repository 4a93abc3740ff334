/*
 * Gives steady time and local time of day in microseconds, from the system's clocks or from a
 * counter that its callers move forward.
 */
#include "platform/host/host_clock.h"

#include <ctime>

namespace kestrel {

int64_t RealHostClock::now_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t RealHostClock::timeOfDay_us() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const int64_t second = ts.tv_sec;
    if (second != cachedSecond_) {
        const time_t t = ts.tv_sec;
        tm local{};
        localtime_r(&t, &local);
        cachedOffset_s_ = local.tm_gmtoff;
        cachedSecond_ = second;
    }
    // 23:30 UTC with an offset of 3600 gives 84600 + 3600 = 88200, which wraps to 1800, or 00:30.
    int64_t localSecond = (second + cachedOffset_s_) % (24 * 3600);
    if (localSecond < 0) localSecond += 24 * 3600;
    return localSecond * 1000000 + ts.tv_nsec / 1000;
}

int64_t VirtualHostClock::timeOfDay_us() {
    int64_t t = (start_us_ + now_us_) % kMicrosecondsPerDay;
    // The remainder keeps the sign of a negative start, so a day is added to stay within 0 to one
    // day.
    if (t < 0) t += kMicrosecondsPerDay;
    return t;
}

void VirtualHostClock::advance_us(int64_t delta) {
    if (delta > 0) now_us_ += delta;
}

void VirtualHostClock::advanceTo_us(int64_t when_us) {
    // The time given is a point on the now_us scale, not a step to add.
    if (when_us > now_us_) now_us_ = when_us;
}

}  // namespace kestrel
