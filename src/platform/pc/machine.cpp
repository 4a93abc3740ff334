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
    if (config.environment != nullptr) dos.environment = *config.environment;
    dos.dataDirectories = config.dataDirectories;
    return dos;
}

// A program spinning on the time of day sees nothing new within one tick.
static_assert(Machine::kMaxIdleWait_us == bios_timer::kTick_us);

}  // namespace

struct Machine::Devices {
    Devices(Machine& machine, const MachineConfig& config, std::ostream& out, std::ostream& err)
        : cpu(io, pic, machine),
          memory(config.freeParagraphs),
          keyboard(machine),
          speaker(*machine.clock_, machine),
          dosClock(*machine.clock_, machine, config.timeOfDayStep),
          dos(dosConfig(config), memory, cpu, err),
          video(machine.adapter_),
          console(machine.adapter_, video, out) {}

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

Machine::Machine(const MachineConfig& config, std::ostream& out, std::ostream& err)
    : adapter_(config.adapter),
      clock_(makeClock(config)),
      receiveBatch_us_(config.receiveBatch_us >= 0 ? config.receiveBatch_us
                       : config.virtualClock       ? 0
                                                   : kReceiveBatch_us) {
    devices_ = std::make_unique<Devices>(*this, config, out, err);
    Devices& d = *devices_;
    d.io.map(pic::kCommandPort, 2, &d.pic);
    d.keyboard.setOverflowHook([this] { devices_->speaker.beep(); });
    // Every mode set reaches the frontend, inside the set itself, so that a
    // frontend has switched screens before anything is printed in the mode.
    d.video.setModeObserver([this](int mode) {
        if (frontend_ != nullptr) frontend_->modeChanged(*this, mode);
    });
    platform_ = std::unique_ptr<Platform>(
        new Platform{d.video, d.console, d.keyboard, d.dosClock, d.speaker, d.dos, d.cpu, marks_});
    lastService_us_ = clock_->now_us();
    passPrefix_.reserve(kMaxPassPrefix);
    lastPassPrefix_.reserve(kMaxPassPrefix);
}

Machine::~Machine() {
    for (auto& uart : devices_->uarts) uart.reset();
}

void Machine::attachLine(int com, std::unique_ptr<SerialLine> line) {
    if (com < 1 || com > 4) return;
    Devices& d = *devices_;
    const auto slot = static_cast<std::size_t>(com - 1);
    const uint16_t base = kComBase[slot];
    d.io.unmap(base, uart::kRegisterCount);
    d.uarts[slot].reset();
    d.lines[slot] = std::move(line);
    if (d.lines[slot]) {
        d.uarts[slot] = std::make_unique<Uart8250>(base, *d.lines[slot], *clock_, *this);
        d.io.map(base, uart::kRegisterCount, d.uarts[slot].get());
    }
    updateUarts();
}

SerialLine* Machine::line(int com) {
    if (com < 1 || com > 4) return nullptr;
    return devices_->lines[static_cast<std::size_t>(com - 1)].get();
}

Uart8250* Machine::uart(int com) {
    if (com < 1 || com > 4) return nullptr;
    return devices_->uarts[static_cast<std::size_t>(com - 1)].get();
}

void Machine::setFrontend(Frontend* frontend) {
    frontend_ = frontend;
}

void Machine::requestShutdown() {
    shutdownRequested_.store(true, std::memory_order_relaxed);
}

void Machine::noteActivity() {
    activity_ = true;
    idleCount_ = 0;
    passActivity_ = true;
    steady_ = false;
    waitPhases_.clear();
}

void Machine::passAwaits(int32_t timeOfDay_cs) {
    const bool same =
        timeOfDay_cs >= 0 && timeOfDay_cs == awaited_cs_ && !passActivity_ && pass_ == lastPass_;
    if (!same) waitPhases_.clear();
    steady_ = same;
    awaited_cs_ = timeOfDay_cs;
    lastPassActive_ = passActivity_;
    lastPass_ = pass_;
    pass_ = {};
    lastPassPrefix_.swap(passPrefix_);
    passPrefix_.clear();
    // A pass that acted on the time (or read it some other way) is not one
    // to sleep on: the idle points start again, so that the wait falls in
    // a pass that follows one which said what it awaits.
    if (timeOfDay_cs < 0 && !clock_->isVirtual()) idleCount_ = 0;
    passActivity_ = false;
}

void Machine::updateUarts() {
    Devices& d = *devices_;
    std::array<bool, 8> level{};
    for (std::size_t i = 0; i < d.uarts.size(); ++i) {
        if (!d.uarts[i]) continue;
        d.uarts[i]->update();
        if (d.uarts[i]->irqLine()) level[static_cast<std::size_t>(kComIrq[i])] = true;
    }
    for (const int irq : {3, 4}) d.pic.setLine(irq, level[static_cast<std::size_t>(irq)]);
}

void Machine::serviceLines() {
    Devices& d = *devices_;
    lastService_us_ = clock_->now_us();
    serviceDue_ = false;
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
        if (!d.lines[i]) continue;
        d.lines[i]->service();
        if (d.uarts[i]) d.uarts[i]->pollLine();
    }
    if (frontend_ != nullptr) frontend_->pump(*this);
}

void Machine::serviceNow() {
    const bool nested = inDeliveryPoint_;
    inDeliveryPoint_ = true;
    struct Leave {
        bool& flag;
        bool value;
        ~Leave() { flag = value; }
    } leave{inDeliveryPoint_, nested};
    serviceLines();
    updateUarts();
    deliverInterrupts();
}

void Machine::deliverInterrupts() {
    Devices& d = *devices_;
    for (int i = 0; i < kMaxDeliveriesPerPoint; ++i) {
        std::array<uint64_t, 4> marks{};
        std::array<uint64_t, 4> idleMarks{};
        for (std::size_t u = 0; u < d.uarts.size(); ++u) {
            if (!d.uarts[u]) continue;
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
            if (cpuCouldTake || !(uart->receiveInterruptArmed() && unmasked)) {
                uart->readChance(marks[u]);
            }
            if (cpuCouldTake || !(uart->transmitInterruptArmed() && unmasked)) {
                uart->writeChance(idleMarks[u]);
            }
        }
        if (!delivered) return;
        updateUarts();
    }
}

void Machine::deliveryPoint(bool idle) {
    Devices& d = *devices_;
    if (inDeliveryPoint_) {
        // Inside a handler or a pump: keep the devices current, no more.
        updateUarts();
        return;
    }
    {
        inDeliveryPoint_ = true;
        struct Leave {
            bool& flag;
            ~Leave() { flag = false; }
        } leave{inDeliveryPoint_};

        bool due = serviceDue_;
        if (!due && clock_->isVirtual()) {
            due = clock_->now_us() != lastService_us_;
        } else if (!due && ++pointsUnlooked_ >= kPointsPerClockLook) {
            pointsUnlooked_ = 0;
            due = clock_->now_us() - lastService_us_ >= kServiceInterval_us;
        }
        if (due) serviceLines();
        updateUarts();
        deliverInterrupts();
    }

    if (shutdownRequested_.load(std::memory_order_relaxed) && !shutdownThrown_ &&
        d.cpu.interruptsEnabled() && !d.cpu.inHandler()) {
        shutdownThrown_ = true;
        throw ShutdownRequest{};
    }

    ++pass_.points;
    pass_.signature = pass_.signature * 3 + (idle ? 2 : 1);
    if (passPrefix_.size() < kMaxPassPrefix) passPrefix_.push_back(pass_.signature);
    if (!idle) {
        passActivity_ = true;
        workedSinceWait_ = true;
    }
    const int threshold = lastPassActive_
                              ? std::clamp(lastPass_.points, kIdleThreshold, kMaxPassThreshold)
                              : kIdleThreshold;
    if (!idle || activity_) {
        idleCount_ = 0;
    } else if (++idleCount_ >= threshold) {
        idleCount_ = 0;
        idleWait();
    }
    activity_ = false;
}

int64_t Machine::nextDeadline_us() {
    return earliestDeadline_us(0);
}

int64_t Machine::earliestDeadline_us(int64_t receiveBatch_us) {
    Devices& d = *devices_;
    const int64_t now_us = clock_->now_us();
    int64_t next = -1;
    auto consider = [&next](int64_t when) {
        if (when >= 0 && (next < 0 || when < next)) next = when;
    };
    // A stream already running is taken, and sent, a batch at a time; a
    // byte after a quiet line is not held back.
    auto batched = [now_us](int64_t event_us, int64_t last_us, int64_t batch_us) {
        const bool streaming = last_us >= 0 && now_us - last_us < batch_us;
        return event_us >= 0 && streaming ? std::max(event_us, now_us + batch_us) : event_us;
    };
    for (std::size_t i = 0; i < d.uarts.size(); ++i) {
        if (d.uarts[i]) {
            const Uart8250& uart = *d.uarts[i];
            consider(batched(uart.nextTransmitEvent_us(), uart.sentAt_us(), receiveBatch_us / 4));
            consider(batched(uart.nextReceiveEvent_us(), uart.presentedAt_us(), receiveBatch_us));
        }
        if (d.lines[i]) {
            const int64_t in_us = d.lines[i]->nextDeadline_us();
            if (in_us >= 0) consider(now_us + in_us);
        }
    }
    consider(d.speaker.nextEvent_us());
    if (frontend_ != nullptr) consider(frontend_->nextDeadline_us(*this));
    return next;
}

void Machine::idleWait() {
    // Give the backends and the frontend a last look first: a byte or a key
    // that is already there means there is nothing to wait for.
    activity_ = false;
    serviceNow();
    if (activity_) {
        activity_ = false;
        return;
    }
    if (drainingBacklog()) return;
    const int64_t now_us = clock_->now_us();
    // Nothing else scheduled: the time of day moves at its next step.
    const int64_t step_us = devices_->dosClock.untilNextStep_us();
    int64_t until_us = now_us + step_us;
    const int64_t next = earliestDeadline_us(receiveBatch_us_);
    if (next >= 0) until_us = std::min(until_us, next);
    ++waits_;
    if (clock_->isVirtual()) {
        if (steady_) until_us = skipIdlePasses_us(until_us, step_us, next);
        clock_->advance_us(std::max<int64_t>(until_us - now_us, 1));
    } else {
        // A loop that waits for a time of day sees nothing new before it
        // but what ends the wait anyway (a key, a byte, a deadline): when
        // the last pass did nothing but wait for one, and this pass has so
        // far been the same, the machine sleeps until that time.
        if (repeatingIdlePass() && until_us == now_us + step_us) {
            until_us = now_us + untilAwaited_us();
            if (next >= 0) until_us = std::min(until_us, next);
        }
        std::vector<pollfd> fds;
        for (auto& line : devices_->lines) {
            if (line) line->addPollFds(fds);
        }
        const int64_t timeout_us = std::max<int64_t>(until_us - now_us, 0);
        if (frontend_ != nullptr) {
            frontend_->waitEvents(fds, timeout_us);
        } else {
            Frontend::waitForDescriptors(fds, timeout_us);
        }
    }
    serviceDue_ = true;
}

bool Machine::drainingBacklog() {
    const bool worked = workedSinceWait_;
    workedSinceWait_ = false;
    const bool fullSpeed = std::any_of(devices_->uarts.begin(), devices_->uarts.end(),
                                       [](const auto& uart) { return uart && uart->fullSpeed(); });
    if (!fullSpeed || !worked || backlogPasses_ >= kMaxBacklogPasses) {
        backlogPasses_ = 0;
        return false;
    }
    ++backlogPasses_;
    return true;
}

int64_t Machine::skipIdlePasses_us(int64_t until_us, int64_t step_us, int64_t deadline_us) {
    const int64_t now_us = clock_->now_us();
    if (until_us != now_us + step_us) {
        // A deadline cut this wait short: the steps are no longer the
        // loop's own.
        waitPhases_.clear();
        return until_us;
    }
    // The waits since the last one at this point of a pass form a period.
    const int phase = pass_.points;
    int period = 0;
    for (std::size_t i = waitPhases_.size(); i-- > 0;) {
        if (waitPhases_[i] == phase) {
            period = static_cast<int>(waitPhases_.size() - i);
            break;
        }
    }
    if (waitPhases_.size() >= kMaxWaitPhases) waitPhases_.clear();
    waitPhases_.push_back(phase);
    if (period == 0) return until_us;

    // Step as this wait and the next ones would, while the program reads a
    // time before the one it awaits, the frontend has not looked and no
    // deadline comes first. Jumping N steps stands for this wait and the
    // N - 1 after it, so the program goes on from this point of its pass
    // when N - 1 is whole periods.
    const TimeOfDaySteps& dosClock = devices_->dosClock.steps();
    const int64_t start_us = clock_->timeOfDay_us();
    auto before = [this](int32_t read_cs) { return beforeAwaited(read_cs); };
    const int64_t look_us = frontend_ != nullptr ? frontend_->nextLook_us(*this) : -1;
    int64_t at_us = start_us;
    int64_t reached_us = start_us;
    for (int steps = 1; steps <= kMaxSkippedSteps && before(dosClock.readAt_cs(at_us)) &&
                        (look_us < 0 || now_us + (at_us - start_us) < look_us);
         ++steps) {
        const int64_t next_us = at_us + dosClock.untilNextAt_us(at_us);
        if (next_us >= kMicrosecondsPerDay) break;
        if (deadline_us >= 0 && now_us + (next_us - start_us) > deadline_us) break;
        at_us = next_us;
        if ((steps - 1) % period == 0) reached_us = at_us;
    }
    return std::max(until_us, now_us + (reached_us - start_us));
}

bool Machine::repeatingIdlePass() const {
    if (lastPassActive_ || passActivity_ || awaited_cs_ < 0 || pass_.points == 0) return false;
    const auto at = static_cast<std::size_t>(pass_.points - 1);
    return at < lastPassPrefix_.size() && lastPassPrefix_[at] == pass_.signature;
}

bool Machine::beforeAwaited(int32_t read_cs) const {
    int32_t ahead = awaited_cs_ - read_cs;
    if (ahead < 0) ahead += static_cast<int32_t>(kMicrosecondsPerDay / 10000);
    return ahead > 0 && ahead < static_cast<int32_t>(kMicrosecondsPerDay / 20000);
}

int64_t Machine::untilAwaited_us() const {
    const TimeOfDaySteps& dosClock = devices_->dosClock.steps();
    const int64_t start_us = clock_->timeOfDay_us();
    int64_t at_us = start_us;
    for (int steps = 0; steps < kMaxSkippedSteps && beforeAwaited(dosClock.readAt_cs(at_us));
         ++steps) {
        const int64_t next_us = at_us + dosClock.untilNextAt_us(at_us);
        if (next_us >= kMicrosecondsPerDay) break;
        at_us = next_us;
    }
    return std::max<int64_t>(at_us - start_us, dosClock.untilNextAt_us(start_us));
}

void Machine::finishSending(int64_t limit_us) {
    Devices& d = *devices_;
    const int64_t end_us = clock_->now_us() + limit_us;
    for (;;) {
        serviceNow();
        std::vector<pollfd> fds;
        for (auto& line : d.lines) {
            if (line) line->addPollFds(fds);
        }
        bool sending = false;
        for (const pollfd& p : fds) sending = sending || (p.events & POLLOUT) != 0;
        for (auto& uart : d.uarts) sending = sending || (uart && uart->nextTransmitEvent_us() >= 0);
        const int64_t now_us = clock_->now_us();
        int64_t until_us = std::min(end_us, now_us + kServiceInterval_us);
        // A backend that gathers what it is sent passes it on shortly.
        for (auto& line : d.lines) {
            const int64_t in_us = line ? line->nextDeadline_us() : -1;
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
