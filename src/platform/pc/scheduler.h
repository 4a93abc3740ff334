#pragma once
// The machine's delivery points: where the devices are brought up to the
// clock, interrupts are delivered, and the machine decides to wait.
//
// The logic was written for a processor that takes interrupts between any
// two instructions; here they are delivered at delivery points (every
// platform call: a port read or write, enabling interrupts, a keyboard
// poll, a clock read; and Cpu::idle, which every busy wait calls). A
// delivery point, in order:
// 1. At most once per kServiceInterval_us of host time (looked at every
//    kPointsPerClockLook points on the real clock; on a virtual clock
//    whenever it moved), and after every wait: the board's service (each
//    backend's service(), each idle receiver's look at its backend, the
//    frontend's pump()).
// 2. The board's devices run up to the clock's time (the UARTs, whose
//    interrupt outputs drive the PIC's lines).
// 3. The board delivers the pending interrupts, while the interrupt flag is
//    set and no handler runs.
// 4. A shutdown asked for from outside throws ShutdownRequest, once, at a
//    point where the CPU could take an interrupt.
// 5. Idle counting: a point marked idle with nothing noted since the last
//    one counts; kIdleThreshold in a row make the machine wait (idleWait).
//    After a pass of a wait loop that did something (see clock_skipper.h),
//    the wait takes a whole pass of idle points instead (at most
//    kMaxPassThreshold): a loop that took one received byte from the
//    driver's ring, with more waiting there, goes on at once to the next,
//    as on a PC. Points reached from inside a handler or a pump (nested in
//    a point) do only step 2.
// 6. At full speed the driver's ring may hold more than the program takes
//    in one pass (the line fills it as fast as it reads, and RTS holds the
//    rest back), and nothing the machine sees tells: a loop that did
//    something since the last wait (took a slice of the ring) and then made
//    its idle points (a key poll, a look at the carrier, a clock read) goes
//    on at once instead of sleeping to the next tick. A pass that did
//    nothing sleeps as before, and so does a loop that keeps doing
//    something once kMaxBacklogPasses waits in a row were left out.
//
// A wait first gives the board a last look (step 1 to 3 at once): a byte or
// a key already there means there is nothing to wait for. Then the board
// sleeps, or moves its virtual clock, until its next event.

#include <atomic>
#include <cstdint>

#include "platform/host/host_clock.h"
#include "platform/pc/clock_skipper.h"
#include "platform/pc/delivery_points.h"

namespace kestrel {

class Scheduler : public DeliveryPoints {
  public:
    static constexpr int kIdleThreshold = 3;
    // The most idle points a wait may take after a pass that did something.
    static constexpr int kMaxPassThreshold = 64;
    // The most waits in a row left out for a backlog at full speed.
    static constexpr int kMaxBacklogPasses = 1024;
    static constexpr int64_t kServiceInterval_us = 1000;
    // On the real clock, the points between two looks at the clock for the
    // service interval: a point costs far less than a clock reading.
    static constexpr int kPointsPerClockLook = 16;

    // What the scheduler runs at its points.
    class Board {
      public:
        virtual ~Board() = default;
        // Step 1: the backends, the idle receivers and the frontend.
        virtual void serviceLines() = 0;
        // Step 2: the devices up to the clock's time.
        virtual void updateDevices() = 0;
        // Step 3: the pending interrupts the CPU takes.
        virtual void deliverInterrupts() = 0;
        // The interrupt flag is set and no handler runs.
        virtual bool takesInterrupts() = 0;
        // A line runs at full speed (step 6).
        virtual bool fullSpeed() = 0;
        // The wait itself: until the next event, or the virtual clock moved
        // on to it (by at least 1 us).
        virtual void sleep() = 0;
    };

    Scheduler(HostClock& clock, Board& board, ClockSkipper& skipper);

    // A delivery point; `idle` marks a point that found nothing to do.
    void deliveryPoint(bool idle) override;
    // Something happened (a key, a byte, an IRQ): the idle count restarts.
    void noteActivity() override;
    // The end of a pass of the program's wait loop.
    void passAwaits(int32_t timeOfDay_cs) override;

    // The wait of an idle machine, on its own (the last look, then the
    // board's sleep unless something came or a backlog is being drained).
    void idleWait();
    // Steps 1 to 3 now, whatever the service interval.
    void serviceNow();
    // How often the board has slept so far.
    uint64_t waits() const { return waits_; }

    // Ends the program from outside at the next delivery point with
    // interrupts enabled (throws ShutdownRequest once). Only stores a
    // lock-free atomic flag, so a signal handler may call it.
    void requestShutdown() { shutdownRequested_.store(true, std::memory_order_relaxed); }
    bool shutdownRequested() const { return shutdownRequested_.load(); }

  private:
    void serviceLines();
    // True when the wait is left out for a backlog (see 6. at the top).
    bool drainingBacklog();

    HostClock& clock_;
    Board& board_;
    ClockSkipper& skipper_;
    std::atomic<bool> shutdownRequested_{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
    bool shutdownThrown_ = false;
    int idleCount_ = 0;
    bool activity_ = false;
    bool inDeliveryPoint_ = false;
    bool serviceDue_ = true;
    int pointsUnlooked_ = 0;
    int64_t lastService_us_ = 0;
    uint64_t waits_ = 0;
    // A point that was not idle since the last wait, and the waits in a
    // row left out for a backlog at full speed.
    bool workedSinceWait_ = false;
    int backlogPasses_ = 0;
};

}  // namespace kestrel
