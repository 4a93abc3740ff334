// The UART driver on the emulated PC: open statuses, what open sets and
// close gives back, the receive ring filled by the interrupt handler, the
// transmit ring drained by THR-empty interrupts, speed, framing, DTR and
// carrier.

#include <gtest/gtest.h>

#include <string>

#include "core/terminal_state.h"
#include "platform/line_words.h"
#include "platform/uart_registers.h"
#include "serial/serial_fixture.h"
#include "support/taken_byte.h"

namespace kestrel::test {
namespace {

constexpr uint16_t kCom1 = 0x3F8;

Text pattern(std::size_t count, int seed = 0) {
    Text bytes;
    for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>((i + seed) % 251));
    return bytes;
}

using UartDriverTest = SerialFixture;

TEST_F(UartDriverTest, OpenFailsWithStatus2ForABadPortNumberOrAPortWithoutAUart) {
    // COM2 has no UART on this machine: its IER reads back FFh.
    for (const int16_t port : {int16_t{0}, int16_t{5}, int16_t{-1}, int16_t{2}, int16_t{4}}) {
        SCOPED_TRACE(port);
        const HardwareSnapshot before = snapshot(tm());
        EXPECT_EQ(open(port), kComNoPort);
        EXPECT_FALSE(driver().isOpen());
        EXPECT_EQ(snapshot(tm()), before);  // nothing allocated, nothing installed
    }
}

TEST_F(UartDriverTest, OpenFailsWithStatus3WhenEitherRingBlockIsMissingAndKeepsNoBlock) {
    struct Case {
        uint16_t freeParagraphs;
        int16_t status;
    };
    // Each 1024-byte ring asks for 1024 / 16 + 1 = 65 paragraphs.
    const Case cases[] = {
        {64, kComNoMemory}, {65, kComNoMemory}, {129, kComNoMemory}, {130, kComOpened}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freeParagraphs);
        TestMachine::Options options;
        options.freeParagraphs = c.freeParagraphs;
        rebuild(options);
        const HardwareSnapshot before = snapshot(tm());
        ASSERT_EQ(open(), c.status);
        if (c.status == kComNoMemory) {
            EXPECT_FALSE(driver().isOpen());
            EXPECT_EQ(tm().machine().memory().blockCount(), 0u);
            EXPECT_EQ(tm().machine().pic().mask(), before.picMask);
            EXPECT_EQ(tm().machine().cpu().vector(0x0C), before.vector0C);
            EXPECT_EQ(tm().uart().mcr(), before.mcr);
        } else {
            EXPECT_EQ(tm().machine().memory().totalFree(), 0u);
        }
    }
}

TEST_F(UartDriverTest, OpenInstallsTheHandlerAndSetsMcrIerAndPicButNotTheLineSettings) {
    cpu().outp(kCom1 + 3, 0x1A);  // 7E1, as another program left it
    const HardwareSnapshot before = snapshot(tm());
    ASSERT_EQ(before.picMask & 0x10, 0x10);

    ASSERT_EQ(open(), kComOpened);
    EXPECT_TRUE(driver().isOpen());
    EXPECT_EQ(driver().portBase(), kCom1);
    EXPECT_EQ(tm().uartRegister(4), 0x0B);  // DTR, RTS, OUT2
    EXPECT_EQ(tm().uartRegister(1), 0x01);  // received data only
    EXPECT_EQ(tm().machine().pic().mask(), before.picMask & ~0x10);
    EXPECT_EQ(tm().machine().cpu().vector(0x0C), cpu().handlerAddress(driver()));
    EXPECT_NE(tm().machine().cpu().vector(0x0C), before.vector0C);
    EXPECT_EQ(tm().uart().lcr(), 0x1A);
    EXPECT_EQ(tm().uart().divisor(), before.divisor);
    EXPECT_EQ(driver().comReceiveCount(), 0);
    EXPECT_EQ(driver().comTransmitCount(), 0);
    EXPECT_EQ(tm().machine().memory().blockCount(), 2u);
    EXPECT_TRUE(line().dtr());
    EXPECT_TRUE(line().rts());
}

TEST_F(UartDriverTest, CloseGivesBackIerMcrTheOwnPicBitTheVectorAndBothBlocks) {
    cpu().outp(kCom1 + 4, 0x02);  // RTS only
    cpu().outp(kCom1 + 1, 0x04);  // line-status interrupts, as found
    const HardwareSnapshot before = snapshot(tm());

    ASSERT_EQ(open(), kComOpened);
    // Another program masks IRQ 0 and unmasks IRQ 3 while the port is open:
    // those bits are not the driver's to put back.
    cpu().outp(0x21, (cpu().inp(0x21) | 0x01) & ~0x08);
    driver().comClose();

    EXPECT_FALSE(driver().isOpen());
    EXPECT_EQ(tm().uart().ier(), 0x04);
    EXPECT_EQ(tm().uart().mcr(), 0x03);  // RTS as found; DTR raised at close stays
    EXPECT_EQ(tm().machine().pic().mask(), ((before.picMask | 0x01) & ~0x08) | 0x10);
    EXPECT_EQ(tm().machine().cpu().vector(0x0C), before.vector0C);
    EXPECT_EQ(tm().machine().memory().blockCount(), 0u);
    EXPECT_EQ(tm().machine().memory().totalFree(), before.freeParagraphs);

    driver().comClose();  // closed: nothing happens
    EXPECT_EQ(tm().uart().mcr(), 0x03);
}

TEST_F(UartDriverTest, DtrAtCloseStaysRaisedIfRaisedNowOrBeforeOpen) {
    struct Case {
        uint8_t mcrBefore;
        int16_t dtr;
        uint8_t mcrOpen;
        uint8_t mcrAfter;
    };
    const Case cases[] = {
        {0x00, 1, 0x0B, 0x01}, {0x00, 0, 0x0A, 0x00},  {0x01, 0, 0x0A, 0x01},
        {0x0A, 0, 0x0A, 0x0A}, {0x00, -1, 0x0B, 0x01},  // any non-zero value raises it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "MCR " << int{c.mcrBefore} << " DTR " << c.dtr);
        rebuild({});
        cpu().outp(kCom1 + 4, c.mcrBefore);
        ASSERT_EQ(open(), kComOpened);
        driver().comSetDtr(c.dtr);
        EXPECT_EQ(tm().uart().mcr(), c.mcrOpen);
        EXPECT_EQ(line().dtr(), (c.mcrOpen & 1) != 0);
        driver().comClose();
        EXPECT_EQ(tm().uart().mcr(), c.mcrAfter);
        EXPECT_EQ(line().dtr(), (c.mcrAfter & 1) != 0);
    }
}

TEST_F(UartDriverTest, OpenWhileOpenAnswers1AndChangesNothing) {
    ASSERT_EQ(open(), kComOpened);
    const HardwareSnapshot opened = snapshot(tm());
    EXPECT_EQ(open(1), kComAlreadyOpen);
    EXPECT_EQ(open(2), kComAlreadyOpen);
    EXPECT_EQ(open(9), kComAlreadyOpen);
    EXPECT_EQ(snapshot(tm()), opened);
    // The state found by the first open is what close gives back.
    driver().comClose();
    EXPECT_EQ(tm().uart().mcr(), 0x01);
    EXPECT_EQ(tm().uart().ier(), 0x00);
    EXPECT_EQ(tm().machine().memory().blockCount(), 0u);
}

TEST_F(UartDriverTest, ReceivedBytesReachTheRingThroughTheHandlerInOrder) {
    ASSERT_EQ(open(), kComOpened);
    const Text bytes = Text("HELLO") + '\0' + '\xFF' + "\r\n";
    line().queueReceive(bytes);
    waitCharacters(static_cast<int>(bytes.size()));

    EXPECT_EQ(driver().comReceiveCount(), bytes.size());
    // Every interrupt ended with an EOI: nothing is left in service.
    EXPECT_EQ(tm().machine().pic().inService(), 0);
    EXPECT_EQ(readAll(), bytes);
    EXPECT_EQ(driver().comReceiveCount(), 0);
    EXPECT_EQ(driver().comReadByte(), std::nullopt);
}

TEST_F(UartDriverTest, AFullReceiveRingDropsThe1025thByteAndLaterOnes) {
    ASSERT_EQ(open(), kComOpened);
    const Text first = pattern(1100);
    line().queueReceive(first);
    waitCharacters(1100);
    EXPECT_EQ(line().pendingReceive(), 0u);  // all of them left the line
    EXPECT_EQ(driver().comReceiveCount(), 1024);

    // Take 300, let 300 more arrive: the head wraps past the end of the ring.
    Text taken;
    for (int i = 0; i < 300; ++i) taken += takenByte(driver());
    EXPECT_EQ(taken, first.substr(0, 300));
    const Text second = pattern(300, 7);
    line().queueReceive(second);
    waitCharacters(300);
    EXPECT_EQ(driver().comReceiveCount(), 1024);
    EXPECT_EQ(readAll(), first.substr(300, 724) + second);
}

TEST_F(UartDriverTest, FlushEmptiesTheReceiveRingAndCloseKeepsTheCountsUntilTheNextOpen) {
    ASSERT_EQ(open(), kComOpened);
    line().queueReceive("0123456789");
    waitCharacters(10);
    ASSERT_EQ(driver().comReceiveCount(), 10);
    driver().comFlushReceive();
    EXPECT_EQ(driver().comReceiveCount(), 0);
    EXPECT_EQ(driver().comReadByte(), std::nullopt);

    line().queueReceive("AB");
    waitCharacters(2);
    driver().comClose();
    EXPECT_EQ(driver().comReceiveCount(), 2);
    EXPECT_EQ(driver().comReadByte(), std::nullopt);  // closed
    ASSERT_EQ(open(), kComOpened);
    EXPECT_EQ(driver().comReceiveCount(), 0);
    EXPECT_EQ(readAll(), "");
}

TEST_F(UartDriverTest, SendGoesOutThroughTheTransmitRingAndStopsTheThrInterrupt) {
    ASSERT_EQ(open(), kComOpened);
    driver().comSend("ATZ\r");
    EXPECT_EQ(tm().uartRegister(1) & 0x02, 0x02);  // the transmitter was started
    waitCharacters(5);
    EXPECT_EQ(line().sent(), "ATZ\r");
    EXPECT_EQ(driver().comTransmitCount(), 0);
    EXPECT_EQ(tm().uartRegister(1), 0x01);  // ETBEI cleared once the ring ran dry

    driver().comSend("");
    waitCharacters(2);
    EXPECT_EQ(line().sent(), "ATZ\r");
    EXPECT_EQ(tm().uartRegister(1), 0x01);
}

TEST_F(UartDriverTest, SendingMoreThanTheRingHoldsWaitsForRoomAndKeepsTheOrder) {
    ASSERT_EQ(open(), kComOpened);
    const Text text = pattern(3000) + Text(1, '\0');
    driver().comSend(text);
    // Back as soon as the last byte was queued: at most a ring's worth left.
    EXPECT_LE(driver().comTransmitCount(), 1024);
    EXPECT_GE(driver().comTransmitCount(), 1000);
    waitCharacters(1100);
    EXPECT_EQ(driver().comTransmitCount(), 0);
    EXPECT_EQ(line().sent(), text);
}

// With the machine waking about once a millisecond while a stream goes out,
// as on the real clock, the stream keeps the line's rate: the bytes whose
// time has come leave together. A byte written after the transmitter sat
// idle, as a program pacing its output writes it, starts when it is written.
TEST_F(UartDriverTest, ASentStreamKeepsTheLineRateThoughTheMachineWakesInBatches) {
    TestMachine::Options options;
    options.receiveBatch_us = Machine::kReceiveBatch_us;
    rebuild(options);
    ASSERT_EQ(open(), kComOpened);
    driver().comSetBaud(38400);
    const int64_t character_us = uart().characterTime_us();
    auto idleUntil = [&](std::size_t sent, int64_t limit_us) {
        const int64_t end_us = tm().now_us() + limit_us;
        while (line().sent().size() < sent && tm().now_us() < end_us) cpu().idle();
    };

    const uint64_t waitsBefore = tm().machine().waits();
    const int64_t start_us = tm().now_us();
    driver().comSend(pattern(400));
    idleUntil(400, 1'000'000);
    EXPECT_EQ(line().sent(), pattern(400));
    const int64_t took_us = line().sentLog().back().at_us - start_us;
    EXPECT_GE(took_us, 400 * character_us);
    EXPECT_LE(took_us, 400 * character_us + 1'000);
    EXPECT_LE(tm().machine().waits() - waitsBefore,
              static_cast<uint64_t>(400 * character_us / 1'000 + 5));

    const int64_t quiet_us = tm().now_us() + 20'000;
    while (tm().now_us() < quiet_us) cpu().idle();
    const int64_t written_us = tm().now_us();
    driver().comSend("a");
    idleUntil(401, 100'000);
    ASSERT_EQ(line().sent().size(), 401u);
    EXPECT_EQ(line().sentLog().back().at_us - written_us, character_us);
}

TEST_F(UartDriverTest, SendGivesUpOnATransmitterWhoseInterruptNeverComes) {
    ASSERT_EQ(open(), kComOpened);
    cpu().outp(0x21, cpu().inp(0x21) | 0x10);  // IRQ 4 masked behind the driver's back
    const int64_t start_us = tm().now_us();
    driver().comSend(pattern(1030));
    EXPECT_EQ(driver().comTransmitCount(), 1024);
    EXPECT_GE(tm().now_us() - start_us, int64_t{kTransmitStall_cs} * 10'000);
    EXPECT_LT(tm().now_us() - start_us, int64_t{kTransmitStall_cs + 100} * 10'000);

    // While the ring stays full, further bytes are dropped without a wait.
    const int64_t again_us = tm().now_us();
    driver().comSend("lost");
    EXPECT_LT(tm().now_us() - again_us, 100'000);

    cpu().outp(0x21, cpu().inp(0x21) & ~0x10);
    waitCharacters(1030);
    driver().comSend("Z");
    waitCharacters(2);
    EXPECT_EQ(line().sent(), pattern(1024) + "Z");
}

TEST_F(UartDriverTest, SetBaudWritesTheDivisorForValidRatesOnly) {
    struct Case {
        int32_t rate;
        uint16_t divisor;  // 96 (left from 1200) when the rate is ignored
    };
    const Case cases[] = {
        {300, 384},  {600, 192},  {1200, 96},         {2400, 48},   {4800, 24},
        {9600, 12},  {19200, 6},  {38400, 3},         {57600, 2},   {65535, 1},
        {2, 57600},  {115200, 1}, {-1, 96},           {1, 96},      {65536, 96},
        {70000, 96}, {-2400, 96}, {65536 + 2400, 96}, {115201, 96}, {230400, 96},
    };
    ASSERT_EQ(open(), kComOpened);
    driver().comSetFraming(kParityEven, 7, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        driver().comSetBaud(1200);
        driver().comSetBaud(c.rate);
        EXPECT_EQ(tm().uart().divisor(), c.divisor);
        EXPECT_EQ(tm().uart().lcr(), 0x1A);  // DLAB off again, framing kept
    }
    driver().comSetBaud(9600);
    tm().advance_ms(1);
    EXPECT_EQ(line().settings().speed_bps(), 9600);  // the line follows once DLAB is off
}

TEST_F(UartDriverTest, SetFramingWritesTheLineControlRegister) {
    struct Case {
        int16_t parity, dataBits, stopBits;
        uint8_t lcr;
    };
    const Case cases[] = {
        {kParityNone, 8, 1, 0x03}, {kParityEven, 7, 1, 0x1A},  {kParityMark, 8, 2, 0x2F},
        {kParityOdd, 8, 1, 0x0B},  {kParitySpace, 7, 2, 0x3E}, {kParityNone, 5, 1, 0x00},
        {0x100, 8, 1, 0x03},        // only the low byte of the parity code counts
        {kParityEven, 9, 3, 0x18},  // bits beyond the fields are cut off
    };
    ASSERT_EQ(open(), kComOpened);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parity << " " << c.dataBits << " " << c.stopBits);
        cpu().outp(kCom1 + 3, 0xC0);  // DLAB and break set: the write clears both
        driver().comSetFraming(c.parity, c.dataBits, c.stopBits);
        EXPECT_EQ(tm().uart().lcr(), c.lcr);
    }
}

TEST_F(UartDriverTest, CarrierFollowsDcdWhileOpen) {
    EXPECT_EQ(driver().comCarrier(), kFalse);  // closed, though DCD is on
    ASSERT_EQ(open(), kComOpened);
    EXPECT_EQ(driver().comCarrier(), kTrue);
    line().setCarrier(false);
    tm().advance_ms(2);
    EXPECT_EQ(driver().comCarrier(), kFalse);
    line().setCarrier(true);
    tm().advance_ms(2);
    EXPECT_EQ(driver().comCarrier(), kTrue);
    driver().comClose();
    EXPECT_EQ(driver().comCarrier(), kFalse);
}

TEST_F(UartDriverTest, AClosedPortIgnoresEveryOperation) {
    line().queueReceive("X");
    const HardwareSnapshot before = snapshot(tm());
    driver().comSend("ATZ\r");
    driver().comSetDtr(1);
    driver().comSetBaud(1200);
    driver().comSetFraming(kParityEven, 7, 1);
    driver().comClose();
    waitCharacters(10);
    EXPECT_EQ(driver().comReadByte(), std::nullopt);
    EXPECT_EQ(driver().comCarrier(), kFalse);
    EXPECT_EQ(driver().comTransmitCount(), 0);
    EXPECT_EQ(line().sent(), "");
    EXPECT_EQ(snapshot(tm()), before);
}

// Full speed: the chip has no character time, and the driver's flow
// control (RTS off while the ring is nearly full) keeps a far side that
// sends faster than the program reads from overflowing the ring.
TEST_F(UartDriverTest, AtFullSpeedAProgramThatReadsSlowlyLosesNothing) {
    ASSERT_EQ(open(), kComOpened);
    driver().comSetBaud(kFullSpeed_bps);
    ASSERT_TRUE(driver().fullSpeed());
    EXPECT_FALSE(driver().fullSpeedRefused());
    EXPECT_TRUE(line().settings().fullSpeed);
    EXPECT_EQ(uart().divisor(), 1);

    const Text stream = pattern(20000, 3);
    line().queueReceive(stream);
    Text read;
    // A few delivery points between bytes, as a display that does work per
    // byte makes; every one of them may deliver interrupts.
    for (int i = 0; i < 200000 && read.size() < stream.size(); ++i) {
        read += takenByte(driver());
        cpu().idle();
        cpu().idle();
    }
    EXPECT_EQ(read.size(), stream.size());
    EXPECT_TRUE(read == stream);
    EXPECT_EQ(uart().overruns(), 0u);
    bool held = false;
    for (const auto& change : line().controlChanges()) held = held || !change.rts;
    EXPECT_TRUE(held);  // RTS went off on the way
    EXPECT_TRUE(line().rts());

    // Back at a rate the chip has its character time again, RTS is up.
    driver().comSetBaud(2400);
    EXPECT_FALSE(driver().fullSpeed());
    tm().advance_ms(1);
    EXPECT_FALSE(line().settings().fullSpeed);
    EXPECT_EQ(line().settings().speed_bps(), 2400);
}

// A reader that takes the ring in slices with a few idle points between
// them (a key poll, a look at the carrier, a clock read), as the ZMODEM
// receiver's loop does, on the BIOS timer clock. While RTS holds the line
// back nothing the machine sees moves, yet the ring still holds bytes: a
// machine that slept to the next tick between slices took 80 bytes a tick,
// 1.5 KB a second, and the download's sender gave up.
TEST_F(UartDriverTest, AtFullSpeedAReaderDrainingTheRingInSlicesDoesNotSleepBetweenThem) {
    TestMachine::Options options;
    options.timeOfDayStep = TimeOfDayStep::BiosTick;
    rebuild(options);
    ASSERT_EQ(open(), kComOpened);
    driver().comSetBaud(kFullSpeed_bps);
    ASSERT_TRUE(driver().fullSpeed());

    const Text stream = pattern(20000, 5);
    line().queueReceive(stream);
    Platform& platform = tm().platform();
    const int64_t start_us = tm().now_us();
    Text read;
    while (read.size() < stream.size() && tm().now_us() - start_us < 10'000'000) {
        ASSERT_TRUE(platform.keyboard.poll().empty());
        ASSERT_EQ(driver().comCarrier(), kTrue);
        for (int n = 0; n < 80 && driver().comReceiveCount() != 0; ++n) {
            read += takenByte(driver());
        }
        platform.clock.timeOfDay();
    }
    EXPECT_TRUE(read == stream) << read.size() << " of " << stream.size();
    EXPECT_LT(tm().now_us() - start_us, Machine::kMaxIdleWait_us);
    bool held = false;
    for (const auto& change : line().controlChanges()) held = held || !change.rts;
    EXPECT_TRUE(held);  // the line was held back on the way

    // With nothing left the reader is idle again: a wait lasts to the tick.
    const uint64_t waits = tm().machine().waits();
    const int64_t idle_us = tm().now_us();
    while (tm().now_us() - idle_us < 1'000'000) {
        platform.keyboard.poll();
        driver().comCarrier();
        platform.clock.timeOfDay();
    }
    EXPECT_LE(tm().machine().waits() - waits, 20u);
}

TEST_F(UartDriverTest, FullSpeedIsRefusedWhereTheLineHasARealRate) {
    line().setFullSpeedCapable(false);
    ASSERT_EQ(open(), kComOpened);
    driver().comSetBaud(1200);
    driver().comSetBaud(kFullSpeed_bps);
    EXPECT_FALSE(driver().fullSpeed());
    EXPECT_TRUE(driver().fullSpeedRefused());
    EXPECT_EQ(uart().divisor(), 96);  // the rate it had
    EXPECT_EQ(uart().lcr() & uart::kLcrDlab, 0);
    EXPECT_FALSE(uart().fullSpeed());
    driver().comSetBaud(2400);
    EXPECT_FALSE(driver().fullSpeedRefused());
}

TEST_F(UartDriverTest, AtFullSpeedASentTextLeavesAtOnceAndWaitsForALineWithoutRoom) {
    ASSERT_EQ(open(), kComOpened);
    driver().comSetBaud(kFullSpeed_bps);
    const int64_t start_us = tm().now_us();
    driver().comSend(pattern(900));
    EXPECT_EQ(line().sent(), pattern(900));
    EXPECT_EQ(line().sentLog().back().at_us, start_us);

    line().setReadyToSend(false);
    driver().comSend(pattern(500, 1));
    tm().advance_ms(20);
    EXPECT_EQ(line().sent().size(), 900u);
    EXPECT_GT(driver().comTransmitCount(), 0);
    line().setReadyToSend(true);
    for (int i = 0; i < 10 && line().sent().size() < 1400; ++i) cpu().idle();
    EXPECT_EQ(line().sent(), pattern(900) + pattern(500, 1));
}

}  // namespace
}  // namespace kestrel::test
