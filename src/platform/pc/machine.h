#pragma once
// The emulated PC: the board that owns every device (text adapter, CPU
// flag and vectors, I/O bus, 8259, four UART slots, memory pool, keyboard
// queue, speaker model, clock, DOS services), hands the logic its Platform,
// and composes the two parts that run it: the Scheduler (scheduler.h), whose
// delivery points bring the devices up to the clock and deliver interrupts,
// and the ClockSkipper (clock_skipper.h), which follows the passes of the
// program's wait loops.
//
// At a delivery point the board services each backend and lets each idle
// UART receiver look at its line, pumps the frontend, runs the UARTs up to
// the clock's time, their interrupt outputs (gated by MCR OUT2) driving PIC
// lines IRQ 4 (COM1, COM3) and IRQ 3 (COM2, COM4), and delivers the pending
// interrupts (at most kMaxDeliveriesPerPoint per point, so a line that is
// never served cannot hold the machine). After each attempt every UART is
// told whether its received byte had a read chance, and its idle
// transmitter a write chance (explained in uart8250.h).
//
// When the delivery points keep finding nothing to do, the machine waits
// (blocks in poll() through the frontend on the real clock; jumps the
// virtual clock) until the earliest moment anything the logic can see could
// change: a UART event, a backend deadline or descriptor, the speaker's next
// note, a frontend event or deadline, and the next step of the DOS time of
// day (a BIOS timer tick). A program that spins on the clock and the
// keyboard therefore wakes about 18 times a second; one whose wait loop says
// which time of day it awaits sleeps or jumps further (clock_skipper.h), so
// a quiet terminal wakes about three times a second. On the real clock, a
// stream of received bytes wakes the machine at most once per
// kReceiveBatch_us: it then takes every byte whose time has come (the UART
// keeps its timeline), instead of waking once per byte; a stream being
// sent, once per kSendBatch_us at most (the chip cannot tell the end of a
// block, whose last byte may leave that much late). The UARTs and the DOS
// clock see the real clock sampled (sampled_clock.h). The first byte after a quiet
// line (an ACK, the echo of a key) wakes it as soon as it is there.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/line/serial_line.h"
#include "platform/pc/clock_skipper.h"
#include "platform/pc/dos_clock_model.h"
#include "platform/pc/frontend.h"
#include "platform/pc/host_marks_model.h"
#include "platform/pc/sampled_clock.h"
#include "platform/pc/scheduler.h"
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

class Machine : private Scheduler::Board {
  public:
    // The longest wait: one BIOS timer tick (the time of day moves then).
    static constexpr int64_t kMaxIdleWait_us = 54926;
    // On the real clock, the least time a wait for received bytes lasts:
    // one frame of a 60 Hz display, the most often anything received can
    // be seen (a stream wakes the machine 60 times a second, not once per
    // byte or per few bytes).
    static constexpr int64_t kReceiveBatch_us = 16667;
    // The longest a stream being sent waits for its next byte to go (never
    // longer than the receive batch: none on a virtual clock).
    static constexpr int64_t kSendBatch_us = 1000;
    // After the program: a backend deadline this close may be output
    // gathered for one write, and is waited for.
    static constexpr int64_t kGatherWait_us = 20000;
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

    // The delivery points every device and service reaches (scheduler.h).
    Scheduler& scheduler() { return scheduler_; }
    void deliveryPoint(bool idle) { scheduler_.deliveryPoint(idle); }
    void serviceNow() { scheduler_.serviceNow(); }
    // How often the machine has waited so far.
    uint64_t waits() const { return scheduler_.waits(); }
    // Ends the program from outside (Scheduler::requestShutdown); a signal
    // handler may call it.
    void requestShutdown() { scheduler_.requestShutdown(); }
    bool shutdownRequested() const { return scheduler_.shutdownRequested(); }

    // Host-clock time of the earliest UART, speaker, backend or frontend
    // deadline; -1 when nothing is scheduled.
    int64_t nextDeadline_us();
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
    // What the scheduler runs (scheduler.h).
    void serviceLines() override;
    void updateDevices() override;
    void deliverInterrupts() override;
    bool takesInterrupts() override;
    bool fullSpeed() override;
    void sleep() override;
    int64_t earliestDeadline_us(int64_t receiveBatch_us);
    std::vector<pollfd> pollFds();

    TextAdapter adapter_;
    HostMarksModel marks_;
    std::unique_ptr<HostClock> clock_;
    // What the UARTs and the DOS clock see of clock_ (sampled_clock.h).
    SampledClock deviceClock_;
    int64_t receiveBatch_us_ = 0;
    ClockSkipper skipper_;
    Scheduler scheduler_;
    std::unique_ptr<Devices> devices_;
    std::unique_ptr<Platform> platform_;
    Frontend* frontend_ = nullptr;
};

}  // namespace kestrel
