#pragma once
// The emulated PC: one object that owns every device (text adapter, CPU flag
// and vectors, I/O bus, 8259, four UART slots, memory pool, keyboard queue,
// speaker model, clock, DOS services) and hands the logic its Platform.
//
// Interrupts and device timers are evaluated at delivery points; when
// delivery points keep finding nothing to do, the machine waits (blocks in
// poll() through the frontend on the real clock; jumps the virtual clock)
// until the earliest moment anything the logic can see could change: a
// UART event, a backend deadline or descriptor, the speaker's next note, a
// frontend event or deadline, and the next BIOS timer tick, when the DOS
// time of day moves. A program that spins on the clock and the keyboard
// therefore wakes about 18 times a second; one whose wait loop says which
// time of day it awaits (DosClock::passAwaits), as the terminal loop does
// for the next turn of its cursor, sleeps on the real clock until then
// once a pass has gone as the last one did, so a quiet terminal wakes
// about three times a second. On the real clock, a stream of
// received bytes wakes the machine at most once per kReceiveBatch_us: it
// then takes every byte whose time has come (the UART keeps its timeline),
// instead of waking once per byte; a stream being sent, once per quarter of
// that (the chip cannot tell the end of a block, whose last byte may leave
// that much late). The first byte after a quiet line (an ACK, the echo of a
// key) wakes it as soon as it is there.
//
// A delivery point, in order:
// 1. At most once per millisecond of host time (on a virtual clock whenever
//    it moved), and after every wait: each backend's service(), each idle
//    receiver's look at its backend, and the frontend's pump().
// 2. The UARTs run up to the clock's time; their interrupt outputs (gated by
//    MCR OUT2) drive PIC lines IRQ 4 (COM1, COM3) and IRQ 3 (COM2, COM4).
// 3. While the interrupt flag is set and no handler runs, pending interrupts
//    are delivered (at most 16 per point, so a line that is never served
//    cannot hold the machine). After each attempt every UART is told
//    whether its received byte had a read chance, and its idle transmitter
//    a write chance (explained in uart8250.h).
// 4. A shutdown asked for from outside throws ShutdownRequest, once.
// 5. Idle counting: a point marked idle with nothing noted since the last
//    one counts; three in a row make the machine wait (idleWait). After a
//    pass of a wait loop (see below) that did something, the wait takes a
//    whole pass of idle points instead: a loop that took one received byte
//    from the driver's ring, with more waiting there, goes on at once to
//    the next, as on a PC. Points reached from inside a handler or a pump
//    do only step 2.
// 6. At full speed the driver's ring may hold more than the program takes
//    in one pass (the line fills it as fast as it reads, and RTS holds the
//    rest back), and nothing the machine sees tells: a loop that did
//    something since the last wait (took a slice of the ring) and then made
//    its idle points (a key poll, a look at the carrier, a clock read) goes
//    on at once instead of sleeping to the next tick. A pass that did
//    nothing sleeps as before, and so does a loop that keeps doing
//    something once kMaxBacklogPasses waits in a row were left out.
//
// The passes of the program's wait loops, and the waits they let the
// machine leave out, are followed by its ClockSkipper (clock_skipper.h).

#include <array>
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/line/serial_line.h"
#include "platform/pc/clock_skipper.h"
#include "platform/pc/delivery_points.h"
#include "platform/pc/dos_clock_model.h"
#include "platform/pc/frontend.h"
#include "platform/pc/host_marks_model.h"
#include "platform/pc/text_adapter.h"
#include "platform/platform.h"

namespace kestrel {

class CpuModel;
class DosServices;
class IoBus;
class KeyboardQueue;
class MemoryPool;
class Pic8259;
class SpeakerModel;
class Uart8250;
class VideoBiosModel;
class ConsoleModel;

struct MachineConfig {
    AdapterKind adapter = AdapterKind::Vga;
    // A virtual clock starting at this time of day (microseconds since
    // midnight), or the host's real local time when unset.
    bool virtualClock = false;
    int64_t virtualStartTimeOfDay_us = 12LL * 3600 * 1000000;
    // How the DOS time of day moves: with the BIOS timer as on a PC, or
    // every hundredth.
    TimeOfDayStep timeOfDayStep = TimeOfDayStep::BiosTick;
    // The least time a wait for received bytes lasts, so that the receiver
    // takes every byte whose time has come at once; negative for the
    // clock's own (kReceiveBatch_us on the real clock, none on a virtual one,
    // where tests see every byte at its time).
    int64_t receiveBatch_us = -1;

    // Conventional memory the DOS allocator can give, in paragraphs.
    uint16_t freeParagraphs = 0x8000;
    // The command tail the program sees (platform --options already removed).
    std::string commandTail;
    // Environment seen by Dos::getEnv; when null the host's environment.
    const std::vector<std::pair<std::string, std::string>>* environment = nullptr;
    // Data directories searched after the current directory for CHARSET.C64.
    std::vector<std::string> dataDirectories;
};

class Machine : public DeliveryPoints {
  public:
    static constexpr int kIdleThreshold = 3;
    // The most idle points a wait may take after a pass that did something.
    static constexpr int kMaxPassThreshold = 64;
    // The most waits in a row left out for a backlog at full speed.
    static constexpr int kMaxBacklogPasses = 1024;
    // The longest wait: one BIOS timer tick (the time of day moves then).
    static constexpr int64_t kMaxIdleWait_us = 54926;
    // On the real clock, the least time a wait for received bytes lasts.
    static constexpr int64_t kReceiveBatch_us = 4000;
    // After the program: a backend deadline this close may be output
    // gathered for one write, and is waited for.
    static constexpr int64_t kGatherWait_us = 20000;

    static constexpr int64_t kServiceInterval_us = 1000;
    // On the real clock, the points between two looks at the clock for the
    // service interval: a point costs far less than a clock reading.
    static constexpr int kPointsPerClockLook = 16;
    static constexpr int kMaxDeliveriesPerPoint = 16;
    static constexpr std::array<uint16_t, 4> kComBase{0x3F8, 0x2F8, 0x3E8, 0x2E8};
    static constexpr std::array<int, 4> kComIrq{4, 3, 4, 3};

    // `out` receives what the console prints on the DOS text screen; `err`
    // the platform's own diagnostics.
    Machine(const MachineConfig& config, std::ostream& out, std::ostream& err);
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Platform& platform() { return *platform_; }

    // Puts a backend behind COM1-COM4 (1-based); null removes the UART.
    void attachLine(int com, std::unique_ptr<SerialLine> line);
    SerialLine* line(int com);
    Uart8250* uart(int com);  // null when that port has no UART

    void setFrontend(Frontend* frontend);
    Frontend* frontend() { return frontend_; }

    // Ends the program from outside at the next delivery point with
    // interrupts enabled (throws ShutdownRequest once). Only stores a
    // lock-free atomic flag, so a signal handler may call it.
    void requestShutdown();
    bool shutdownRequested() const { return shutdownRequested_.load(); }

    // A delivery point: service backends and timers, deliver interrupts when
    // the flag is set, pump the frontend; `idle` marks a point that found
    // nothing to do, and enough of those in a row make the machine wait.
    void deliveryPoint(bool idle) override;
    // Called by devices when something happened (a key, a byte, an IRQ) so
    // the idle count restarts.
    void noteActivity() override;
    // The end of a pass of the program's wait loop (see the top).
    void passAwaits(int32_t timeOfDay_cs) override;
    // How often the machine has waited so far.
    uint64_t waits() const { return waits_; }

    // The wait of an idle machine, on its own: until the next device timer,
    // backend or frontend deadline, host input or BIOS timer tick. A virtual
    // clock is advanced (by at least 1 us) instead.
    void idleWait();
    // Host-clock time of the earliest UART, speaker, backend or frontend
    // deadline; -1 when nothing is scheduled.
    int64_t nextDeadline_us();
    // Runs backends, UARTs and interrupts now, whatever the rate limit.
    void serviceNow();
    // After the program has ended: lets every UART send what its holding
    // and shift registers still hold, and the backends pass it on, for at
    // most `limit_us` (a real chip finishes its byte whatever the program
    // does; an exit must not cut off the last ACK of a transfer).
    void finishSending(int64_t limit_us);

    TextAdapter& adapter() { return adapter_; }
    const TextAdapter& adapter() const { return adapter_; }
    HostClock& clock() { return *clock_; }
    KeyboardQueue& keyboard();
    SpeakerModel& speaker();
    CpuModel& cpu();
    Pic8259& pic();
    IoBus& io();
    MemoryPool& memory();
    DosServices& dos();
    VideoBiosModel& video();
    ConsoleModel& console();
    HostMarksModel& marks() { return marks_; }

  private:
    // Implementation details are the emulated PC's own; see machine.cpp.
    struct Devices;
    void serviceLines();
    void updateUarts();
    void deliverInterrupts();
    int64_t earliestDeadline_us(int64_t receiveBatch_us);
    // True when the wait is left out for a backlog (see 6. at the top).
    bool drainingBacklog();
    TextAdapter adapter_;
    HostMarksModel marks_;
    std::unique_ptr<HostClock> clock_;
    ClockSkipper skipper_;
    std::unique_ptr<Devices> devices_;
    std::unique_ptr<Platform> platform_;
    Frontend* frontend_ = nullptr;
    std::atomic<bool> shutdownRequested_{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
    bool shutdownThrown_ = false;
    int idleCount_ = 0;
    int64_t receiveBatch_us_ = 0;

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
