/*
 * Turns the host clock's microseconds since midnight into the time a program reads. Each read
 * passes a delivery point, takes the clock, and goes through the chosen step: either cut back to
 * the start of the current BIOS tick or converted directly to hundredths.
 */
#include "platform/pc/dos_clock_model.h"

#include <algorithm>

namespace kestrel {

using namespace bios_timer;

DosTime DosClockModel::fromMicroseconds(int64_t timeOfDay_us) {
    int64_t cs = (timeOfDay_us / 10000) % (24LL * 360000);
    // The remainder keeps the sign, so -10000 us gives -1 and becomes 8639999, read as
    // 23:59:59.99.
    if (cs < 0) cs += 24LL * 360000;
    DosTime t;
    t.hundredths = static_cast<uint8_t>(cs % 100);
    t.seconds = static_cast<uint8_t>(cs / 100 % 60);
    t.minutes = static_cast<uint8_t>(cs / 6000 % 60);
    t.hours = static_cast<uint8_t>(cs / 360000);
    return t;
}

int64_t DosClockModel::tickAt(int64_t timeOfDay_us) {
    // The cap holds the moments just before midnight in tick 1573039, as number 1573040 belongs to
    // the next day.
    return std::min(timeOfDay_us * kInputClock_hz / (kDivisor * 1000000), kTicksPerDay - 1);
}

int64_t DosClockModel::tickStart_us(int64_t tick) {
    // Rounded up, so that the tick a start time falls in is that tick.
    return (tick * kDivisor * 1000000 + kInputClock_hz - 1) / kInputClock_hz;
}

DosTime DosClockModel::ticked(int64_t timeOfDay_us) {
    // At 100000 us the tick is 1, which starts at 54926 us, so the program reads 5 hundredths.
    return fromMicroseconds(tickStart_us(tickAt(timeOfDay_us)));
}

int64_t DosClockModel::untilNextTick_us(int64_t timeOfDay_us) {
    const int64_t tick = tickAt(timeOfDay_us);
    const int64_t next_us = tick + 1 < kTicksPerDay ? tickStart_us(tick + 1) : kMicrosecondsPerDay;
    const int64_t wait_us = next_us - timeOfDay_us;
    return wait_us > 0 ? wait_us : 1;
}

int64_t TimeOfDaySteps::untilNextAt_us(int64_t timeOfDay_us) const {
    if (step_ == TimeOfDayStep::BiosTick) return DosClockModel::untilNextTick_us(timeOfDay_us);
    // Half a hundredth: a spinning program sees every hundredth, and no
    // more than three of its reads fall into one.
    constexpr int64_t kHalfCentisecond_us = 5000;
    return kHalfCentisecond_us;
}

DosTime TimeOfDaySteps::readAt(int64_t timeOfDay_us) const {
    return step_ == TimeOfDayStep::BiosTick ? DosClockModel::ticked(timeOfDay_us)
                                            : DosClockModel::fromMicroseconds(timeOfDay_us);
}

int32_t TimeOfDaySteps::readAt_cs(int64_t timeOfDay_us) const {
    const DosTime t = readAt(timeOfDay_us);
    return int32_t{t.hundredths} + int32_t{t.seconds} * 100 + int32_t{t.minutes} * 6000 +
           int32_t{t.hours} * 360000;
}

int64_t DosClockModel::untilNextStep_us() {
    return steps_.untilNextAt_us(clock_.timeOfDay_us());
}

DosTime DosClockModel::timeOfDay() {
    // This comes before the clock is read, because an idle point may wait and let time pass.
    points_.deliveryPoint(true);
    return steps_.readAt(clock_.timeOfDay_us());
}

}  // namespace kestrel
