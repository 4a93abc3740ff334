#include "platform/pc/dos_clock_model.h"

namespace kestrel {

DosTime DosClockModel::fromMicroseconds(int64_t timeOfDay_us) {
    int64_t cs = (timeOfDay_us / 10000) % (24LL * 360000);
    if (cs < 0) cs += 24LL * 360000;
    DosTime t;
    t.hundredths = static_cast<uint8_t>(cs % 100);
    t.seconds = static_cast<uint8_t>(cs / 100 % 60);
    t.minutes = static_cast<uint8_t>(cs / 6000 % 60);
    t.hours = static_cast<uint8_t>(cs / 360000);
    return t;
}

DosTime DosClockModel::timeOfDay() {
    points_.deliveryPoint(true);
    return fromMicroseconds(clock_.timeOfDay_us());
}

}  // namespace kestrel
