/*
 * Wires the emulated devices together and implements the steps the scheduler runs at its delivery
 * points. Received data passes from a backend line into its UART, whose interrupt output becomes a
 * PIC level that the CPU model may then act on. The devices live in one Devices object, built last
 * because it refers to the adapter, clocks and scheduler. When the program idles, sleep() takes
 * the earliest deadline and either advances the virtual clock or waits on descriptors.
 * finishSending() runs its own loop on the same service steps once the program has ended.
 */
#include "platform/pc/machine.h"

#include <algorithm>

#include "platform/pc/console_model.h"
#include "platform/pc/cpu_model.h"
#include "platform/pc/dos_clock_model.h"
#include "platform/pc/dos_services.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/keyboard_queue.h"
#include "platform/pc/memory_pool.h"
#include "platform/pc/pic8259.h"
#include "platform/pc/speaker_model.h"
#include "platform/pc/uart8250.h"
#include "platform/pc/video_bios_model.h"

namespace kestrel {

namespace {

std::unique_ptr<HostClock> makeClock(const MachineConfig& config) {
    if (config.virtualClock) {
        return std::make_unique<VirtualHostClock>(config.virtualStartTimeOfDay_us);
    }
    return std::make_unique<RealHostClock>();
}

DosConfig dosConfig(const MachineConfig& config) {
    DosConfig dos;
    dos.commandTail = config.commandTail;
    // Null leaves DosConfig's own default in place; an empty list is still assigned, so the two
    // cases differ.
    if (config.environment != nullptr) dos.environment = *config.environment;
    dos.dataDirectories = config.dataDirectories;
    return dos;
}

// A program spinning on the time of day sees nothing new within one tick.
static_assert(Machine::kMaxIdleWait_us == bios_timer::kTick_us);

}  // namespace

struct Machine::Devices {
    Devices(Machine& machine, const MachineConfig& config, std::ostream& out, std::ostream& err)
        : cpu(io, pic, machine.scheduler_),
          memory(config.freeParagraphs),
          keyboard(machine.scheduler_),
          speaker(*machine.clock_, machine.scheduler_),
          dosClock(machine.deviceClock_, machine.scheduler_, config.timeOfDayStep),
          dos(dosConfig(config), memory, cpu, err),
          video(machine.adapter_),
          console(machine.adapter_, video, out) {}

    // Members are built in this order and destroyed in reverse. The CPU is handed the bus and PIC,
    // DOS the memory and CPU, the console the video model, so each must stay declared after what
    // it receives.
    IoBus io;
    Pic8259 pic;
    CpuModel cpu;
    MemoryPool memory;
    KeyboardQueue keyboard;
    SpeakerModel speaker;
    DosClockModel dosClock;
    DosServices dos;
    VideoBiosModel video;
    ConsoleModel console;
    // A UART refers to its line: the UART goes first.
    std::array<std::unique_ptr<SerialLine>, 4> lines;
    std::array<std::unique_ptr<Uart8250>, 4> uarts;
};

// The scheduler gets *this as its board before devices_ exists, which works because its
// constructor only stores references and reads the clock. A batch setting of -1 becomes 16667 on
// the real clock and 0 on a virtual one; a setting of 0 or more is kept.
Machine::Machine(const MachineConfig& config, std::ostream& out, std::ostream& err)
    : adapter_(config.adapter),
      clock_(makeClock(config)),
      deviceClock_(*clock_),
      receiveBatch_us_(config.receiveBatch_us >= 0 ? config.receiveBatch_us
                       : config.virtualClock       ? 0
                                                   : kReceiveBatch_us),
      skipper_(*clock_, TimeOfDaySteps(config.timeOfDayStep)),
      scheduler_(*clock_, *this, skipper_) {
    // devices_ is still null while this runs, so no device constructor may reach a Machine method
    // that uses it.
    devices_ = std::make_unique<Devices>(*this, config, out, err);
    Devices& d = *devices_;
    d.io.map(pic::kCommandPort, 2, &d.pic);
    d.keyboard.setOverflowHook([this] { devices_->speaker.beep(); });
    // Every mode set reaches the frontend, inside the set itself, so that a
    // frontend has switched screens before anything is printed in the mode.
    d.video.setModeObserver([this](int mode) {
        // frontend_ is read at each mode set, so a frontend attached or replaced later is the one
        // told.
        if (frontend_ != nullptr) frontend_->modeChanged(*this, mode);
    });
    platform_ = std::unique_ptr<Platform>(
        new Platform{d.video, d.console, d.keyboard, d.dosClock, d.speaker, d.dos, d.cpu, marks_});
}

Machine::~Machine() {
    // Runs before any member of Machine is destroyed, so the lines, clock and scheduler the UARTs
    // were given still exist.
    for (auto& uart : devices_->uarts) uart.reset();
}

// Replaces whatever the port had. COM2, for example, is slot 1 at base 2F8h. A number outside 1 to
// 4 changes nothing, and the line passed in is destroyed with the parameter.
void Machine::attachLine(int com, std::unique_ptr<SerialLine> line) {
    if (com < 1 || com > 4) return;
    Devices& d = *devices_;
    const auto slot = static_cast<std::size_t>(com - 1);
    const uint16_t base = kComBase[slot];
    // Teardown order matters: the bus holds a plain pointer to the UART, and the UART refers to
    // the old line, so unmap first, then drop the UART, then replace the line.
    d.io.unmap(base, uart::kRegisterCount);
    d.uarts[slot].reset();
    d.lines[slot] = std::move(line);
    if (d.lines[slot]) {
        d.uarts[slot] = std::make_unique<Uart8250>(base, *d.lines[slot], deviceClock_, scheduler_);
        d.io.map(base, uart::kRegisterCount, d.uarts[slot].get());
    }
    // Recomputes the PIC levels at once, so a removed UART cannot leave its request standing.
    updateDevices();
}

// Null both for a number outside 1 to 4 and for a port with nothing attached.
SerialLine* Machine::line(int com) {
    if (com < 1 || com > 4) return nullptr;
    return devices_->lines[static_cast<std::size_t>(com - 1)].get();
}

Uart8250* Machine::uart(int com) {
    if (com < 1 || com > 4) return nullptr;
    return devices_->uarts[static_cast<std::size_t>(com - 1)].get();
}

// The pointer is not owned: it must stay valid until it is replaced or set to null.
void Machine::setFrontend(Frontend* frontend) {
    frontend_ = frontend;
}

void Machine::updateDevices() {
    Devices& d = *devices_;
    // Levels are gathered first because two ports share each IRQ. If COM1 is high and COM3 low,
    // setting IRQ 4 per UART would let COM3 clear COM1's request.
    std::array<bool, 8> level{};
    for (std::size_t i = 0; i < d.uarts.size(); ++i) {
        if (!d.uarts[i]) continue;
        d.uarts[i]->update();
        if (d.uarts[i]->irqLine()) level[static_cast<std::size_t>(kComIrq[i])] = true;
    }
    for (const int irq : {3, 4}) d.pic.setLine(irq, level[static_cast<std::size_t>(irq)]);
}

void Machine::serviceLines() {
    // Once a service interval, and after every wait: the devices see the
    // host's time anew.
    deviceClock_.readAfresh();
    Devices& d = *devices_;
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
        if (!d.lines[i]) continue;
        // The backend is serviced before its UART looks, so the look can find what the service
        // just brought in.
        d.lines[i]->service();
        if (d.uarts[i]) d.uarts[i]->pollLine();
    }
    if (frontend_ != nullptr) frontend_->pump(*this);
}

void Machine::deliverInterrupts() {
    Devices& d = *devices_;
    for (int i = 0; i < kMaxDeliveriesPerPoint; ++i) {
        std::array<uint64_t, 4> marks{};
        std::array<uint64_t, 4> idleMarks{};
        for (std::size_t u = 0; u < d.uarts.size(); ++u) {
            if (!d.uarts[u]) continue;
            // Taken before deliver(), so the chances reported below refer to what each UART had
            // before this attempt, not to anything newer that appeared during it.
            marks[u] = d.uarts[u]->presentedMark();
            idleMarks[u] = d.uarts[u]->idleMark();
        }
        const bool delivered = d.cpu.deliver();
        const bool cpuCouldTake = d.cpu.interruptsEnabled() && !d.cpu.inHandler();
        for (std::size_t u = 0; u < d.uarts.size(); ++u) {
            Uart8250* uart = d.uarts[u].get();
            if (uart == nullptr) continue;
            const auto bit = static_cast<uint8_t>(1u << kComIrq[u]);
            const bool unmasked = (d.pic.mask() & bit) == 0;
            // A chance is withheld only when the program relies on an interrupt the CPU cannot
            // take now. With the initial mask B8h, COM2's bit 08h is set, so its UART counts as
            // polled and gets its chance even with interrupts disabled.
            if (cpuCouldTake || !(uart->receiveInterruptArmed() && unmasked)) {
                uart->readChance(marks[u]);
            }
            if (cpuCouldTake || !(uart->transmitInterruptArmed() && unmasked)) {
                uart->writeChance(idleMarks[u]);
            }
        }
        if (!delivered) return;
        // The handler may have changed a UART's output, so the levels are refreshed before the
        // next attempt.
        updateDevices();
    }
}

bool Machine::takesInterrupts() {
    return devices_->cpu.interruptsEnabled() && !devices_->cpu.inHandler();
}

bool Machine::fullSpeed() {
    return std::any_of(devices_->uarts.begin(), devices_->uarts.end(),
                       [](const auto& uart) { return uart && uart->fullSpeed(); });
}

int64_t Machine::nextDeadline_us() {
    // A batch of 0 holds no event back.
    return earliestDeadline_us(0);
}

int64_t Machine::earliestDeadline_us(int64_t receiveBatch_us) {
    Devices& d = *devices_;
    const int64_t now_us = clock_->now_us();
    int64_t next = -1;
    auto consider = [&next](int64_t when) {
        // Negative means nothing scheduled and must not win the minimum.
        if (when >= 0 && (next < 0 || when < next)) next = when;
    };
    // A stream already running is taken, and sent, a batch at a time; a
    // byte after a quiet line is not held back.
    auto batched = [now_us](int64_t event_us, int64_t last_us, int64_t batch_us) {
        // With a batch of 16667, now 100000 and an event at 100300, a last byte at 95000 means a
        // stream, and the event moves to 116667. A last byte at 50000 means a quiet line, and
        // 100300 stands.
        const bool streaming = last_us >= 0 && now_us - last_us < batch_us;
        return event_us >= 0 && streaming ? std::max(event_us, now_us + batch_us) : event_us;
    };
    for (std::size_t i = 0; i < d.uarts.size(); ++i) {
        if (d.uarts[i]) {
            const Uart8250& uart = *d.uarts[i];
            consider(batched(uart.nextTransmitEvent_us(), uart.sentAt_us(),
                             std::min(receiveBatch_us, kSendBatch_us)));
            consider(batched(uart.nextReceiveEvent_us(), uart.presentedAt_us(), receiveBatch_us));
        }
        if (d.lines[i]) {
            const int64_t in_us = d.lines[i]->nextDeadline_us();
            // Backends answer with a delay from now, while the other sources give absolute clock
            // times.
            if (in_us >= 0) consider(now_us + in_us);
        }
    }
    consider(d.speaker.nextEvent_us());
    if (frontend_ != nullptr) consider(frontend_->nextDeadline_us(*this));
    return next;
}

std::vector<pollfd> Machine::pollFds() {
    std::vector<pollfd> fds;
    for (auto& line : devices_->lines) {
        if (line) line->addPollFds(fds);
    }
    return fds;
}

void Machine::sleep() {
    // Nothing else scheduled: the time of day moves at its next step.
    const ClockSkipper::Wait wait{clock_->now_us(), devices_->dosClock.untilNextStep_us(),
                                  earliestDeadline_us(receiveBatch_us_)};
    if (clock_->isVirtual()) {
        const int64_t look_us = frontend_ != nullptr ? frontend_->nextLook_us(*this) : -1;
        const int64_t until_us = skipper_.skipTo_us(wait, look_us);
        // Moves at least 1 us even when the deadline has passed, since virtual time would
        // otherwise stand still. The real clock runs by itself, so its timeout may be 0.
        clock_->advance_us(std::max<int64_t>(until_us - wait.now_us, 1));
        return;
    }
    // A loop that waits for a time of day sees nothing new before it but
    // what ends the wait anyway (a key, a byte, a deadline).
    const int64_t timeout_us = std::max<int64_t>(skipper_.sleepTo_us(wait) - wait.now_us, 0);
    std::vector<pollfd> fds = pollFds();
    if (frontend_ != nullptr) {
        frontend_->waitEvents(fds, timeout_us);
    } else {
        Frontend::waitForDescriptors(fds, timeout_us);
    }
}

// Services at least once, even with a limit of 0, and returns early when nothing is left to send.
void Machine::finishSending(int64_t limit_us) {
    Devices& d = *devices_;
    const int64_t end_us = clock_->now_us() + limit_us;
    for (;;) {
        serviceNow();
        std::vector<pollfd> fds = pollFds();
        bool sending = false;
        // A backend asking for POLLOUT still has output it could not write.
        for (const pollfd& p : fds) sending = sending || (p.events & POLLOUT) != 0;
        for (auto& uart : d.uarts) sending = sending || (uart && uart->nextTransmitEvent_us() >= 0);
        const int64_t now_us = clock_->now_us();
        // Each round lasts at most one service interval, so the backends are serviced regularly
        // while waiting.
        int64_t until_us = std::min(end_us, now_us + Scheduler::kServiceInterval_us);
        // A backend that gathers what it is sent passes it on shortly.
        for (auto& line : d.lines) {
            const int64_t in_us = line ? line->nextDeadline_us() : -1;
            // A deadline 5000 us away counts as pending output and shortens the round; one 300000
            // us away is ignored, so an unrelated timer does not delay the exit.
            if (in_us < 0 || in_us > kGatherWait_us) continue;
            sending = true;
            until_us = std::min(until_us, now_us + in_us);
        }
        if (!sending || now_us >= end_us) return;
        for (auto& uart : d.uarts) {
            const int64_t tx = uart ? uart->nextTransmitEvent_us() : -1;
            if (tx >= 0) until_us = std::min(until_us, tx);
        }
        if (clock_->isVirtual()) {
            clock_->advance_us(std::max<int64_t>(until_us - now_us, 1));
        } else {
            Frontend::waitForDescriptors(fds, std::max<int64_t>(until_us - now_us, 0));
        }
    }
}

// This and the accessors below are defined here because the header only declares Devices. The
// references stay valid as long as the Machine, which never replaces devices_.
KeyboardQueue& Machine::keyboard() {
    return devices_->keyboard;
}
SpeakerModel& Machine::speaker() {
    return devices_->speaker;
}
CpuModel& Machine::cpu() {
    return devices_->cpu;
}
Pic8259& Machine::pic() {
    return devices_->pic;
}
IoBus& Machine::io() {
    return devices_->io;
}
MemoryPool& Machine::memory() {
    return devices_->memory;
}
DosServices& Machine::dos() {
    return devices_->dos;
}
VideoBiosModel& Machine::video() {
    return devices_->video;
}
ConsoleModel& Machine::console() {
    return devices_->console;
}

}  // namespace kestrel
