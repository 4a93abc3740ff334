#pragma once
// The real emulated PC for tests: a Machine on a virtual clock with a
// ScriptedLine behind COM1 (unless asked otherwise), keys typed as a user
// would, time advanced on demand, the DOS screen's standard-output text and
// the diagnostics captured, and the shell replaced by a counter.
//
//   TestMachine tm;
//   Program program(tm.platform());
//   tm.line().queueReceive("HELLO");
//   tm.type("ATZ\r");
//   tm.runUntil([&] { program.loopPass(); return tm.line().sent() == "ATZ\r"; }, 5'000'000);
//
// Time moves only when the logic waits (its busy loops reach idle delivery
// points and the machine advances to the next device event, or the next
// hundredth of the time of day)
// or when the test calls advance_us/runUntil. Keys go into the 15-key BIOS
// buffer while it has room; the rest follow as the program takes keys.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/pc/cpu_model.h"
#include "platform/pc/dos_services.h"
#include "platform/pc/keyboard_queue.h"
#include "platform/pc/machine.h"
#include "platform/pc/speaker_model.h"
#include "platform/pc/uart8250.h"
#include "platform/pc_keys.h"
#include "support/scripted_line.h"

namespace kestrel {

class TestMachine {
  public:
    struct Options {
        AdapterKind adapter = AdapterKind::Vga;
        int64_t startTimeOfDay_us = 12LL * 3600 * 1000000;  // noon
        // The program's timings are checked to the hundredth: the time of
        // day moves every centisecond unless a test asks for the PC's BIOS
        // timer ticks.
        TimeOfDayStep timeOfDayStep = TimeOfDayStep::Centisecond;
        uint16_t freeParagraphs = 0x8000;
        std::string commandTail;
        // The whole environment the program sees (the host's is not used).
        std::vector<std::pair<std::string, std::string>> environment;
        // Where CHARSET.C64 is found: the build tree by default.
        std::vector<std::string> dataDirectories{KESTREL_TEST_BUILD_DIR};
        // COM1 gets a ScriptedLine; false leaves all four ports empty.
        bool scriptedCom1 = true;
        // The machine's receive batch (MachineConfig::receiveBatch_us).
        int64_t receiveBatch_us = -1;
    };

    TestMachine();
    explicit TestMachine(Options options);
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    Machine& machine() { return *machine_; }
    Platform& platform() { return machine_->platform(); }
    ScriptedLine& line() { return *line_; }  // COM1's peer (scriptedCom1 only)
    VirtualHostClock& clock() { return *clock_; }
    int64_t now_us() { return clock_->now_us(); }
    Uart8250& uart(int com = 1) { return *machine_->uart(com); }

    // --- keys ---
    // One key text: a character, or NUL + scan code (see extended()).
    void pressKey(const Text& key);
    // Every character of `text` as one key.
    void type(const std::string& text);
    static Text extended(uint8_t scanCode) { return extendedKey(scanCode); }
    // Keys typed but not yet in the BIOS buffer, and those in it.
    std::size_t keysWaiting() const;

    // --- time ---
    // Moves virtual time on, stopping at every device event on the way so
    // the UARTs, backends and interrupt handlers see each one.
    void advance_us(int64_t duration_us);
    void advance_ms(int64_t duration_ms) { advance_us(duration_ms * 1000); }
    // Runs idle delivery points (so time moves) until `done` answers true or
    // `limit_us` of virtual time has passed; true when `done` did.
    bool runUntil(const std::function<bool()>& done, int64_t limit_us);
    // A test that looks at the machine at this virtual time by itself (a
    // timed key, a check of the screen) says so, so that time never jumps
    // over it (see Frontend::nextLook_us). runUntil says so for its limit.
    void lookAt_us(int64_t at_us);
    // The earliest such time still ahead; -1 for none.
    int64_t nextLook_us();
    // Looking at every step: the clock then moves one step of the time of
    // day (or to the next deadline) per wait, as a machine that never skips
    // idle passes does.
    void lookAtEveryStep(bool on) { lookAtEveryStep_ = on; }

    // --- UART registers, read without side effects ---
    // Offsets 0-7 as the chip has them; 0 and 1 give DLL/DLM while DLAB is set.
    uint8_t uartRegister(uint16_t offset, int com = 1);

    // --- captured text ---
    // What the console printed to standard output on the DOS text screen.
    std::string output() const { return out_.str(); }
    void clearOutput() { out_.str({}); }
    // The platform's diagnostics (run-time errors, backend messages).
    std::string errors() const { return err_.str(); }
    // How often the program ran the shell (it is never really started).
    int shellRuns() const { return shellRuns_; }

  private:
    class KeyFeeder;
    void feedKeys();

    Options options_;
    std::ostringstream out_;
    std::ostringstream err_;
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<KeyFeeder> feeder_;
    VirtualHostClock* clock_ = nullptr;
    ScriptedLine* line_ = nullptr;
    std::deque<Text> typed_;
    std::vector<int64_t> looks_;
    bool lookAtEveryStep_ = false;
    int shellRuns_ = 0;
};

}  // namespace kestrel
