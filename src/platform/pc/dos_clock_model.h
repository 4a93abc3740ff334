#pragma once
// INT 21h AH=2Ch on the emulated PC: the host clock's time of day (the
// host's local time, or a virtual clock's configured start plus the time
// advanced) in hours, minutes, seconds and hundredths. Every read is an idle
// delivery point.
//
// As on a PC, the time of day moves only with the BIOS timer: 1193180 / 65536
// ticks a second (about 18.2), so the hundredths a program reads step by 5
// or 6. A program that spins on the clock can therefore see nothing new
// before the next tick, and the idle machine sleeps until then. Built with
// TimeOfDayStep::Centisecond instead, the clock moves every hundredth (the
// tests of the program's own timings run so, to the hundredth).

#include <cstdint>

#include "platform/clock.h"
#include "platform/host/host_clock.h"
#include "platform/pc/delivery_points.h"

namespace kestrel {

namespace bios_timer {
constexpr int64_t kInputClock_hz = 1193180;
constexpr int64_t kDivisor = 65536;
// The BIOS count rolls over to 0 at this many ticks (its day ends about
// 0.14 s before midnight; the last tick then lasts until midnight).
constexpr int64_t kTicksPerDay = 0x1800B0;
// One tick, rounded up: the longest wait before the time of day moves.
constexpr int64_t kTick_us = (kDivisor * 1000000 + kInputClock_hz - 1) / kInputClock_hz;
}  // namespace bios_timer

enum class TimeOfDayStep { BiosTick, Centisecond };

// How the time of day a program reads moves, with no clock of its own: from
// a given time of day, how long until a program can read a different time
// (to the next BIOS tick, or half a hundredth when the clock moves every
// hundredth), and what it reads then.
class TimeOfDaySteps {
  public:
    explicit TimeOfDaySteps(TimeOfDayStep step) : step_(step) {}
    int64_t untilNextAt_us(int64_t timeOfDay_us) const;
    DosTime readAt(int64_t timeOfDay_us) const;
    // What readAt gives, as centiseconds since midnight.
    int32_t readAt_cs(int64_t timeOfDay_us) const;

  private:
    TimeOfDayStep step_;
};

class DosClockModel : public DosClock {
  public:
    DosClockModel(HostClock& clock, DeliveryPoints& points,
                  TimeOfDayStep step = TimeOfDayStep::BiosTick)
        : clock_(clock), points_(points), steps_(step) {}

    DosTime timeOfDay() override;
    // The conversion alone, for a time of day in microseconds.
    static DosTime fromMicroseconds(int64_t timeOfDay_us);
    // The BIOS timer ticks since midnight at a time of day, and when the
    // tick with that number began (microseconds since midnight).
    static int64_t tickAt(int64_t timeOfDay_us);
    static int64_t tickStart_us(int64_t tick);
    // The time of day a program reads: that of the last tick.
    static DosTime ticked(int64_t timeOfDay_us);
    // Microseconds from a time of day to the next tick (at least 1).
    static int64_t untilNextTick_us(int64_t timeOfDay_us);
    // The longest an idle machine waits for the time of day alone: until a
    // program can read a different time.
    int64_t untilNextStep_us();
    const TimeOfDaySteps& steps() const { return steps_; }
    // Passed on to the machine.
    void passAwaits(int32_t timeOfDay_cs) override { points_.passAwaits(timeOfDay_cs); }

  private:
    HostClock& clock_;
    DeliveryPoints& points_;
    TimeOfDaySteps steps_;
};

}  // namespace kestrel
