// How long the idle machine sleeps on the PC's BIOS timer clock: a program
// spinning on the clock and the keyboard wakes once per tick, and still at
// once for whatever it can see earlier (a frontend's timed key, the end of
// foreground music, a received byte), and after the program has ended the
// UART still sends what it holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "core/clock.h"
#include "platform/pc/dos_clock_model.h"
#include "platform/pc/frontend.h"
#include "platform/pc/keyboard_queue.h"
#include "support/scripted_line.h"
#include "support/test_machine.h"

namespace kestrel {
namespace {

TestMachine::Options biosTicks() {
    TestMachine::Options options;
    options.timeOfDayStep = TimeOfDayStep::BiosTick;
    return options;
}

// Spins as the terminal's loops do, on the keyboard and the clock, until a
// key comes or `limit_us` has passed; every distinct clock time it runs at
// is one wake of the machine.
struct Spinner {
    TestMachine& tm;
    std::set<int64_t> wakes;
    bool run(int64_t limit_us) {
        const int64_t end_us = tm.now_us() + limit_us;
        while (tm.now_us() < end_us) {
            wakes.insert(tm.now_us());
            if (!tm.platform().keyboard.poll().empty()) return true;
            tm.platform().clock.timeOfDay();
        }
        return false;
    }
};

TEST(IdleWaitTest, ASpinningProgramWakesOncePerBiosTick) {
    TestMachine tm(biosTicks());
    Spinner spinner{tm, {}};
    EXPECT_FALSE(spinner.run(1'000'000));
    EXPECT_LE(spinner.wakes.size(), 20u);
    EXPECT_GE(spinner.wakes.size(), 18u);
    // Each wake after the first is the start of a tick.
    const int64_t start_tod = tm.clock().timeOfDay_us() - tm.now_us();
    for (const int64_t at : spinner.wakes) {
        if (at == 0) continue;
        const int64_t tod = start_tod + at;
        EXPECT_EQ(DosClockModel::tickStart_us(DosClockModel::tickAt(tod)), tod) << at;
    }
}

// Types one key at a set time, and says when.
class TimedKey : public Frontend {
  public:
    explicit TimedKey(int64_t at_us) : at_us_(at_us) {}
    void pump(Machine& machine) override {
        if (!typed_ && machine.clock().now_us() >= at_us_) {
            machine.keyboard().push("k");
            typed_ = true;
        }
    }
    void waitEvents(std::vector<pollfd>&, int64_t) override {}
    int64_t nextDeadline_us(Machine&) override { return typed_ ? -1 : at_us_; }

  private:
    int64_t at_us_;
    bool typed_ = false;
};

TEST(IdleWaitTest, EarlierDeadlinesWakeTheMachineOnTime) {
    TestMachine tm(biosTicks());
    TimedKey key(123'457);
    tm.machine().setFrontend(&key);
    Spinner spinner{tm, {}};
    EXPECT_TRUE(spinner.run(1'000'000));
    EXPECT_EQ(tm.now_us(), 123'457);
    tm.machine().setFrontend(nullptr);

    // Foreground music ends with its last note, not at the next tick.
    const int64_t start_us = tm.now_us();
    tm.platform().speaker.play("MFL4O2AP4");
    EXPECT_EQ(tm.now_us() - start_us, 1'000'000);

    // A received byte is presented one character time after it came.
    tm.line().queueReceive("z");
    const int64_t sent_us = tm.now_us();
    tm.machine().serviceNow();
    while ((tm.uartRegister(5) & 0x01) == 0) tm.platform().cpu.idle();
    EXPECT_EQ(tm.now_us() - sent_us, tm.uart().characterTime_us());
}

TEST(IdleWaitTest, AfterTheProgramEndsTheUartSendsWhatItStillHolds) {
    // The last ACK of a transfer sits in the shift register and THR when
    // the program ends: a real chip sends it whatever the program does.
    TestMachine tm;
    Machine& m = tm.machine();
    m.io().write(0x3F8 + 0, 0x06);
    m.io().write(0x3F8 + 0, 0x15);
    EXPECT_EQ(tm.line().sent(), "");
    m.finishSending(1'000'000);
    EXPECT_EQ(tm.line().sent(), "\x06\x15");
    EXPECT_EQ(tm.now_us(), 2 * tm.uart().characterTime_us());
}

// A wait loop that takes one received byte a pass from the driver's ring, as
// the transfers do while they wait for a block or an answer: with a backlog
// there, each pass finds work and the next follows at once, as on a PC (not
// a byte a tick: 300 bytes would take 16 s); once
// the ring is empty the loop is idle again and the machine sleeps to the
// tick. Each pass polls the keyboard and reads the clock before it looks at
// the ring, and ends by saying what it waits for.
TEST(IdleWaitTest, ALoopTakingABacklogAByteAPassDoesNotWaitBetweenBytes) {
    TestMachine tm(biosTicks());
    Platform& platform = tm.platform();
    int backlog = 300;
    std::set<int64_t> wakes;
    const int64_t end_us = 1'000'000;
    int64_t drained_us = -1;
    while (tm.now_us() < end_us) {
        wakes.insert(tm.now_us());
        ASSERT_TRUE(platform.keyboard.poll().empty());
        platform.cpu.idle();  // as the carrier's look at the modem status
        const Centiseconds now_cs = toCentiseconds(platform.clock.timeOfDay());
        if (backlog > 0) {
            platform.cpu.disableInterrupts();
            --backlog;
            platform.cpu.enableInterrupts();
            if (backlog == 0) drained_us = tm.now_us();
        }
        platform.clock.passAwaits(now_cs + 100);
    }
    // The first pass has nothing before it to go by and may wait for a tick.
    EXPECT_GE(drained_us, 0);
    EXPECT_LE(drained_us, Machine::kMaxIdleWait_us);
    // Idle again afterwards: about one wake a tick for the rest of the second.
    EXPECT_LE(wakes.size(), 20u);
    EXPECT_GE(wakes.size(), 17u);
}

// On a clock that takes received bytes in batches, as the real one does: a
// stream wakes the machine about once a batch, and a byte after a quiet line
// (an ACK, a key's echo) is taken as soon as it is there, not a batch later.
TEST(IdleWaitTest, ABatchHoldsBackAStreamButNotAByteAfterAQuietLine) {
    TestMachine::Options options = biosTicks();
    options.receiveBatch_us = Machine::kReceiveBatch_us;
    TestMachine tm(options);
    IoBus& io = tm.machine().io();
    // 38400 bit/s, 8N1; software polls LSR and reads RBR.
    io.write(0x3FB, 0x83);
    io.write(0x3F8, 3);
    io.write(0x3F9, 0);
    io.write(0x3FB, 0x03);
    const int64_t character_us = tm.uart().characterTime_us();
    // Every byte read, with the time it was read at.
    auto readFor = [&](int64_t limit_us) {
        std::vector<int64_t> at;
        const int64_t end_us = tm.now_us() + limit_us;
        while (tm.now_us() < end_us) {
            if ((io.read(0x3FD) & 0x01) != 0) {
                io.read(0x3F8);
                at.push_back(tm.now_us());
            }
            tm.platform().cpu.idle();
        }
        return at;
    };

    readFor(500'000);
    const int64_t ackSent_us = tm.now_us();
    tm.line().queueReceive("\x06");
    const std::vector<int64_t> ack = readFor(200'000);
    ASSERT_EQ(ack.size(), 1u);
    EXPECT_EQ(ack[0] - ackSent_us, character_us);

    const int64_t streamSent_us = tm.now_us();
    tm.line().queueReceive(Text(400, 'x'));
    const std::vector<int64_t> stream = readFor(400 * character_us + 200'000);
    ASSERT_EQ(stream.size(), 400u);
    // At the line's rate, give or take the last batch.
    EXPECT_LE(stream.back() - streamSent_us, 400 * character_us + Machine::kReceiveBatch_us);
    const std::set<int64_t> wakes(stream.begin(), stream.end());
    EXPECT_LE(wakes.size(),
              static_cast<std::size_t>(400 * character_us / Machine::kReceiveBatch_us + 3));
}

// On the real clock a wait loop that says which time of day it awaits, as
// the terminal loop does for the next turn of its cursor, sleeps until
// then instead of waking at every BIOS tick. Three turns of 34 hundredths
// take about 1.1 s: a wake a turn, where waking per tick would be about 21.
TEST(IdleWaitTest, OnTheRealClockALoopThatSaysWhatItAwaitsSleepsUntilThen) {
    MachineConfig config;
    config.timeOfDayStep = TimeOfDayStep::BiosTick;
    std::ostringstream out;
    std::ostringstream err;
    Machine machine(config, out, err);
    Platform& platform = machine.platform();
    Clock clock(platform.clock, platform.keyboard, platform.cpu);
    Centiseconds last = clock.now();
    const uint64_t waitsBefore = machine.waits();
    for (int turns = 0; turns < 3;) {
        if (!platform.keyboard.poll().empty()) break;
        if (!clock.within(last, 33)) {
            last = clock.now();
            ++turns;
        }
        clock.endPass();
    }
    EXPECT_LE(machine.waits() - waitsBefore, 7u);
}

// The machine's sleeps as it asks for them: when each began on the
// machine's clock and how long it may last. It really sleeps.
class WaitRecorder : public Frontend {
  public:
    struct Wait {
        int64_t at_us;
        int64_t timeout_us;
    };
    explicit WaitRecorder(HostClock& clock) : clock_(clock) {}
    void pump(Machine&) override {}
    void waitEvents(std::vector<pollfd>& fds, int64_t timeout_us) override {
        waits.push_back({clock_.now_us(), timeout_us});
        waitForDescriptors(fds, timeout_us);
    }
    std::vector<Wait> waits;

  private:
    HostClock& clock_;
};

// The real clock's receive batch, one frame, on a machine with the host's clock.
// Only what the machine asks for is checked, on its own clock, never how
// fast the host is: a stream running in asks for one batch a sleep (not
// more: the bytes would wait; not less: a wake-up a byte is what the batch
// spares), and the first byte after a quiet line is waited for no longer
// than its character time. The sleeps are read from the clock as the
// machine computes them, a few microseconds apart, hence the slack.
TEST(IdleWaitTest, OnTheRealClockAStreamSleepsABatchAtATimeAndAByteAfterQuietDoesNot) {
    constexpr int64_t kBatch_us = Machine::kReceiveBatch_us;
    constexpr int64_t kSlack_us = 100;
    std::ostringstream out;
    std::ostringstream err;
    Machine machine(MachineConfig{}, out, err);
    ASSERT_FALSE(machine.clock().isVirtual());
    auto owned = std::make_unique<ScriptedLine>(machine.clock());
    ScriptedLine& line = *owned;
    machine.attachLine(1, std::move(owned));
    WaitRecorder recorder(machine.clock());
    machine.setFrontend(&recorder);
    IoBus& io = machine.io();
    // 9600 bit/s, 8N1; software polls LSR and reads RBR. A character time of a
    // millisecond leaves a loaded host room to poll before the next byte.
    io.write(0x3FB, 0x83);
    io.write(0x3F8, 12);
    io.write(0x3F9, 0);
    io.write(0x3FB, 0x03);
    const int64_t character_us = machine.uart(1)->characterTime_us();
    HostClock& clock = machine.clock();
    // Reads until `count` bytes came (or `limit_us` passed); when each was read.
    auto readFor = [&](std::size_t count, int64_t limit_us) {
        std::vector<int64_t> at;
        const int64_t end_us = clock.now_us() + limit_us;
        while (at.size() < count && clock.now_us() < end_us) {
            if ((io.read(0x3FD) & 0x01) != 0) {
                io.read(0x3F8);
                at.push_back(clock.now_us());
            }
            machine.platform().cpu.idle();
        }
        return at;
    };

    // A quiet line for longer than a batch, then one byte.
    readFor(1, 30'000);
    recorder.waits.clear();
    line.queueReceive("\x06");
    ASSERT_EQ(readFor(1, 2'000'000).size(), 1u);
    ASSERT_FALSE(recorder.waits.empty());
    EXPECT_LE(recorder.waits.front().timeout_us, character_us);

    // The stream, after a quiet line too.
    readFor(1, 30'000);
    recorder.waits.clear();
    line.queueReceive(Text(400, 'x'));
    const std::vector<int64_t> stream = readFor(400, 10'000'000);
    ASSERT_EQ(stream.size(), 400u);
    std::vector<int64_t> during;
    for (const WaitRecorder::Wait& wait : recorder.waits) {
        if (wait.at_us < stream.back()) during.push_back(wait.timeout_us);
    }
    ASSERT_GE(during.size(), 3u);
    // The stream's first byte came after a quiet line.
    EXPECT_LE(during.front(), character_us);
    // Then a batch a sleep, but where a BIOS tick came first.
    std::vector<int64_t> sorted(during.begin() + 1, during.end());
    std::sort(sorted.begin(), sorted.end());
    const int64_t median_us = sorted[sorted.size() / 2];
    EXPECT_GE(median_us, kBatch_us);
    EXPECT_LE(median_us, kBatch_us + kSlack_us);
    // So no more sleeps than batches in the time the stream took.
    const int64_t took_us = stream.back() - stream.front();
    const int64_t ticks = took_us / Machine::kMaxIdleWait_us + 1;
    EXPECT_LE(static_cast<int64_t>(during.size()), took_us / kBatch_us + ticks + 2)
        << during.size() << " sleeps in " << took_us << " us";
    machine.setFrontend(nullptr);
}

}  // namespace
}  // namespace kestrel
