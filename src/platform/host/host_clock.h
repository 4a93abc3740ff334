#pragma once
// The clock every device of the emulated PC runs on: the host's real time, or
// a virtual clock that tests advance at will.

#include <cstdint>

namespace kestrel {

constexpr int64_t kMicrosecondsPerDay = 24LL * 3600 * 1000000;

class HostClock {
  public:
    virtual ~HostClock() = default;
    // Microseconds on a steady scale.
    virtual int64_t now_us() = 0;
    // Local time of day at now_us(), in microseconds since midnight.
    virtual int64_t timeOfDay_us() = 0;
    // True for a virtual clock: idle waits advance it instead of sleeping.
    virtual bool isVirtual() const = 0;
    // Virtual clocks only: move time forward.
    virtual void advance_us(int64_t delta) { (void)delta; }
};

// The host's clocks: CLOCK_MONOTONIC for now_us, the local wall-clock time
// (with the zone's offset, summer time included) for the time of day.
class RealHostClock : public HostClock {
  public:
    int64_t now_us() override;
    int64_t timeOfDay_us() override;
    bool isVirtual() const override { return false; }

  private:
    // localtime_r is only asked again when the wall-clock second changes.
    int64_t cachedSecond_ = -1;
    int64_t cachedOffset_s_ = 0;
};

// Time that moves only when advanced. now_us starts at 0; the time of day is
// the configured start plus the time advanced, wrapping at midnight.
class VirtualHostClock : public HostClock {
  public:
    explicit VirtualHostClock(int64_t startTimeOfDay_us) : start_us_(startTimeOfDay_us) {}

    int64_t now_us() override { return now_us_; }
    int64_t timeOfDay_us() override;
    bool isVirtual() const override { return true; }
    // Negative steps are ignored: the clock never runs backwards.
    void advance_us(int64_t delta) override;
    // Moves to an absolute time (no-op when it lies in the past).
    void advanceTo_us(int64_t when_us);

  private:
    int64_t start_us_ = 0;
    int64_t now_us_ = 0;
};

}  // namespace kestrel
