#pragma once
// INT 21h AH=2Ch on the emulated PC: the host clock's time of day (the
// host's local time, or a virtual clock's configured start plus the time
// advanced) in hours, minutes, seconds and hundredths. Every read is an idle
// delivery point. The hundredths advance every centisecond (a real PC's
// clock moves in steps of one 18.2 Hz tick).

#include "platform/clock.h"
#include "platform/pc/delivery_points.h"
#include "platform/pc/host_clock.h"

namespace kestrel {

class DosClockModel : public DosClock {
public:
    DosClockModel(HostClock& clock, DeliveryPoints& points) : clock_(clock), points_(points) {}

    DosTime timeOfDay() override;
    // The conversion alone, for a time of day in microseconds.
    static DosTime fromMicroseconds(int64_t timeOfDay_us);

private:
    HostClock& clock_;
    DeliveryPoints& points_;
};

}  // namespace kestrel
