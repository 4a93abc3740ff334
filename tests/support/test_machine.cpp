/*
 * Runs an emulated machine on a clock that the test moves. Typed keys wait in typed_ until
 * feedKeys() finds room in the BIOS buffer, either at once or when the machine pumps its frontend.
 * Time moves in two ways: advance_us() steps the clock itself, while runUntil() calls the
 * machine's idle delivery points, and the times in looks_ tell the frontend's caller which moments
 * matter to the test.
 */
#include "support/test_machine.h"

#include <algorithm>

namespace kestrel {

// The machine's frontend in tests: moves typed keys into the BIOS buffer
// whenever the machine pumps.
class TestMachine::KeyFeeder : public Frontend {
  public:
    explicit KeyFeeder(TestMachine& owner) : owner_(owner) {}
    void pump(Machine&) override { owner_.feedKeys(); }
    void waitEvents(std::vector<pollfd>&, int64_t) override {}
    int64_t nextLook_us(Machine&) override { return owner_.nextLook_us(); }

  private:
    TestMachine& owner_;
};

TestMachine::TestMachine() : TestMachine(Options{}) {}

TestMachine::TestMachine(Options options) : options_(std::move(options)) {
    MachineConfig config;
    config.adapter = options_.adapter;
    config.virtualClock = true;
    config.virtualStartTimeOfDay_us = options_.startTimeOfDay_us;
    config.timeOfDayStep = options_.timeOfDayStep;
    config.freeParagraphs = options_.freeParagraphs;
    config.commandTail = options_.commandTail;
    // A pointer into options_, which is declared before machine_ and so outlives it.
    config.environment = &options_.environment;
    config.dataDirectories = options_.dataDirectories;
    config.receiveBatch_us = options_.receiveBatch_us;
    machine_ = std::make_unique<Machine>(config, out_, err_);
    // The cast is unchecked and relies on virtualClock being set above.
    clock_ = static_cast<VirtualHostClock*>(&machine_->clock());
    feeder_ = std::make_unique<KeyFeeder>(*this);
    machine_->setFrontend(feeder_.get());
    // The function handed in is not called; the run is only counted and reported as exit code 0.
    machine_->dos().setShellWrapper([this](const std::function<int()>&) {
        ++shellRuns_;
        return 0;
    });
    if (options_.scriptedCom1) {
        auto line = std::make_unique<ScriptedLine>(*clock_);
        // The machine takes ownership, so line_ only borrows; without scriptedCom1 it stays null
        // and line() must not be used.
        line_ = line.get();
        machine_->attachLine(1, std::move(line));
    }
}

TestMachine::~TestMachine() {
    // Members are destroyed in reverse order, so feeder_ goes before machine_; detaching it first
    // leaves the machine no dangling frontend.
    if (machine_) machine_->setFrontend(nullptr);
}

void TestMachine::feedKeys() {
    KeyboardQueue& keyboard = machine_->keyboard();
    while (!typed_.empty() && !keyboard.full()) {
        keyboard.push(typed_.front());
        typed_.pop_front();
    }
}

void TestMachine::pressKey(const Text& key) {
    if (key.empty()) return;
    typed_.push_back(key);
    feedKeys();
}

void TestMachine::type(const std::string& text) {
    for (const char c : text) typed_.push_back(Text(1, c));
    feedKeys();
}

std::size_t TestMachine::keysWaiting() const {
    return typed_.size() + machine_->keyboard().size();
}

void TestMachine::advance_us(int64_t duration_us) {
    const int64_t target_us = clock_->now_us() + std::max<int64_t>(duration_us, 0);
    machine_->serviceNow();
    while (clock_->now_us() < target_us) {
        int64_t step_us = target_us;
        const int64_t next = machine_->nextDeadline_us();
        // A deadline of -1 or one not after the present is ignored, since stepping to it would
        // leave the clock still and the loop endless.
        if (next > clock_->now_us() && next < step_us) step_us = next;
        // Never more than the machine's own longest wait, so pumps and
        // backends are serviced as often as when the program idles.
        step_us = std::min(step_us, clock_->now_us() + Machine::kMaxIdleWait_us);
        clock_->advanceTo_us(step_us);
        machine_->serviceNow();
    }
}

void TestMachine::lookAt_us(int64_t at_us) {
    looks_.push_back(at_us);
}

int64_t TestMachine::nextLook_us() {
    const int64_t now_us = clock_->now_us();
    if (lookAtEveryStep_) return now_us;
    // Only times strictly in the past are dropped; one equal to the present is still reported.
    std::erase_if(looks_, [now_us](int64_t at_us) { return at_us < now_us; });
    return looks_.empty() ? -1 : *std::min_element(looks_.begin(), looks_.end());
}

bool TestMachine::runUntil(const std::function<bool()>& done, int64_t limit_us) {
    const int64_t end_us = clock_->now_us() + limit_us;
    lookAt_us(end_us);
    for (;;) {
        // The condition is tested before the limit, so one that comes true exactly at the limit
        // still counts, and a limit of 0 tests once.
        if (done()) return true;
        if (clock_->now_us() >= end_us) return false;
        machine_->deliveryPoint(true);
    }
}

uint8_t TestMachine::uartRegister(uint16_t offset, int com) {
    Uart8250& u = uart(com);
    // With DLAB set, offsets 0 and 1 give the divisor's halves: a divisor of 384 reads as 128 and
    // 1.
    const bool dlab = (u.lcr() & uart::kLcrDlab) != 0;
    switch (offset) {
        case uart::kRbr:
            return dlab ? static_cast<uint8_t>(u.divisor() & 0xFF) : u.rbr();
        case uart::kIer:
            return dlab ? static_cast<uint8_t>(u.divisor() >> 8) : u.ier();
        case uart::kIir:
            return u.peekIir();
        case uart::kLcr:
            return u.lcr();
        case uart::kMcr:
            return u.mcr();
        case uart::kLsr:
            return u.lsr();
        case uart::kMsr:
            return u.msr();
        case uart::kScr:
            return u.scr();
        default:
            return 0xFF;
    }
}

}  // namespace kestrel
