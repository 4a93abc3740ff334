#pragma once
// The devices' view of the host's real clock, read once every few looks.
//
// A UART looks at the clock at every port access and the DOS clock at
// every time-of-day call; while the program runs flat out (a stream being
// received, a wait loop spinning) that is several clock readings per byte,
// each far dearer than the access itself. The devices see the same time
// for up to kLooksPerReading looks in a row, a fraction of a microsecond
// of host time, far below a character time at any line rate or a
// hundredth of a second. The machine has it read afresh after every wait
// and every service of the lines, so time never stands still across a
// sleep. A virtual clock is passed through as it is: there time moves only
// when the machine moves it.

#include <algorithm>
#include <cstdint>

#include "platform/host/host_clock.h"

namespace kestrel {

class SampledClock : public HostClock {
  public:
    static constexpr int kLooksPerReading = 16;

    explicit SampledClock(HostClock& clock) : clock_(clock), virtual_(clock.isVirtual()) {}

    int64_t now_us() override {
        if (virtual_) return clock_.now_us();
        if (steady_.looksLeft == 0) {
            // Never backwards on the steady scale, whatever the host clock
            // does between readings.
            steady_.read(std::max(clock_.now_us(), steady_.value_us));
        }
        return steady_.look();
    }
    int64_t timeOfDay_us() override {
        if (virtual_) return clock_.timeOfDay_us();
        if (timeOfDay_.looksLeft == 0) timeOfDay_.read(clock_.timeOfDay_us());
        return timeOfDay_.look();
    }
    bool isVirtual() const override { return virtual_; }
    void advance_us(int64_t delta) override { clock_.advance_us(delta); }

    // The next look at either time reads the host clock.
    void readAfresh() {
        steady_.looksLeft = 0;
        timeOfDay_.looksLeft = 0;
    }

  private:
    struct Reading {
        int64_t value_us = 0;
        int looksLeft = 0;
        void read(int64_t value) {
            value_us = value;
            looksLeft = kLooksPerReading;
        }
        int64_t look() {
            --looksLeft;
            return value_us;
        }
    };

    HostClock& clock_;
    // A clock is virtual or real for its whole life.
    const bool virtual_;
    Reading steady_;
    Reading timeOfDay_;
};

}  // namespace kestrel
