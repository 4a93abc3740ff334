#include "platform/pc/scheduler.h"

#include <algorithm>

#include "platform/types.h"

namespace kestrel {

namespace {

// Marks the scheduler inside a point for as long as it lives, and restores
// what it was before.
class InPoint {
  public:
    explicit InPoint(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~InPoint() { flag_ = before_; }
    InPoint(const InPoint&) = delete;
    InPoint& operator=(const InPoint&) = delete;

  private:
    bool& flag_;
    bool before_;
};

}  // namespace

Scheduler::Scheduler(HostClock& clock, Board& board, ClockSkipper& skipper)
    : clock_(clock), board_(board), skipper_(skipper), lastService_us_(clock.now_us()) {}

void Scheduler::noteActivity() {
    activity_ = true;
    idleCount_ = 0;
    skipper_.noteActivity();
}

void Scheduler::passAwaits(int32_t timeOfDay_cs) {
    skipper_.passAwaits(timeOfDay_cs);
    // A pass that acted on the time (or read it some other way) is not one
    // to sleep on: the idle points start again, so that the wait falls in
    // a pass that follows one which said what it awaits.
    if (timeOfDay_cs < 0 && !clock_.isVirtual()) idleCount_ = 0;
}

void Scheduler::serviceLines() {
    lastService_us_ = clock_.now_us();
    serviceDue_ = false;
    board_.serviceLines();
}

void Scheduler::serviceNow() {
    const InPoint inPoint(inDeliveryPoint_);
    serviceLines();
    board_.updateDevices();
    board_.deliverInterrupts();
}

void Scheduler::deliveryPoint(bool idle) {
    if (inDeliveryPoint_) {
        // Inside a handler or a pump: keep the devices current, no more.
        board_.updateDevices();
        return;
    }
    {
        const InPoint inPoint(inDeliveryPoint_);
        bool due = serviceDue_;
        if (!due && clock_.isVirtual()) {
            due = clock_.now_us() != lastService_us_;
        } else if (!due && ++pointsUnlooked_ >= kPointsPerClockLook) {
            pointsUnlooked_ = 0;
            due = clock_.now_us() - lastService_us_ >= kServiceInterval_us;
        }
        if (due) serviceLines();
        board_.updateDevices();
        board_.deliverInterrupts();
    }

    if (shutdownRequested_.load(std::memory_order_relaxed) && !shutdownThrown_ &&
        board_.takesInterrupts()) {
        shutdownThrown_ = true;
        throw ShutdownRequest{};
    }

    skipper_.notePoint(idle);
    if (!idle) workedSinceWait_ = true;
    const int threshold =
        std::clamp(skipper_.lastActivePassPoints(), kIdleThreshold, kMaxPassThreshold);
    if (!idle || activity_) {
        idleCount_ = 0;
    } else if (++idleCount_ >= threshold) {
        idleCount_ = 0;
        idleWait();
    }
    activity_ = false;
}

void Scheduler::idleWait() {
    // Give the backends and the frontend a last look first: a byte or a key
    // that is already there means there is nothing to wait for.
    activity_ = false;
    serviceNow();
    if (activity_) {
        activity_ = false;
        return;
    }
    if (drainingBacklog()) return;
    ++waits_;
    board_.sleep();
    serviceDue_ = true;
}

bool Scheduler::drainingBacklog() {
    const bool worked = workedSinceWait_;
    workedSinceWait_ = false;
    if (!board_.fullSpeed() || !worked || backlogPasses_ >= kMaxBacklogPasses) {
        backlogPasses_ = 0;
        return false;
    }
    ++backlogPasses_;
    return true;
}

}  // namespace kestrel
