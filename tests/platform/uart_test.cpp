// The emulated 8250/16450 on the virtual clock: registers, character timing
// at several divisors, overrun, interrupt identification, modem status, the
// OUT2 gate, the divisor latch and ports with no UART.

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "platform/pc/io_bus.h"
#include "platform/pc/pic8259.h"
#include "platform/pc/uart8250.h"
#include "support/test_machine.h"

namespace kestrel {
namespace {

using namespace uart;
using namespace uart8250;

constexpr uint16_t kCom1 = 0x3F8;

// Gives the tests two ways to look at COM1. in() is a real port read with its side effects, such
// as clearing the overrun flag in LSR; lsr() and dataReady() only look, so a test can check the
// state repeatedly without changing it.
class UartTest : public ::testing::Test {
  protected:
    uint8_t in(uint16_t offset) { return tm.machine().io().read(kCom1 + offset); }
    void out(uint16_t offset, uint8_t value) { tm.machine().io().write(kCom1 + offset, value); }
    uint8_t lsr() { return tm.uartRegister(kLsr); }
    bool dataReady() { return (lsr() & kLsrDataReady) != 0; }
    // Programs the rate as software does. DLAB has to be set first, or the two divisor bytes would
    // land in THR and IER; the last write sets the format and clears DLAB, and only then is the
    // new setting reported to the line. Divisor 384 is 0x0180, so DLL gets 0x80 and DLM 0x01.
    void setLine(uint16_t divisor, uint8_t lcr) {
        out(kLcr, kLcrDlab);
        out(kDll, static_cast<uint8_t>(divisor & 0xFF));
        out(kDlm, static_cast<uint8_t>(divisor >> 8));
        out(kLcr, lcr);
    }

    TestMachine tm;
};

struct TimingCase {
    const char* name;
    uint16_t divisor;
    uint8_t lcr;
    // The rate is 115200 / divisor. 8N1 at 300 bit/s is 10 bits, 33333.3 us, so 33334; 8N2 at
    // 38400 is 11 bits, 286.5 us, so 287.
    int64_t characterTime_us;  // start + data + parity + stop bits, rounded up
    // The bits that survive the word length: with five data bits 0xA5 arrives as 0x05.
    uint8_t dataMask;
    LineSettings settings;
};

class UartTimingTest : public UartTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(UartTimingTest, ReceivedBytesArriveOneCharacterTimeApartWhateverTheReads) {
    const TimingCase& c = GetParam();
    setLine(c.divisor, c.lcr);
    EXPECT_EQ(tm.line().settings(), c.settings);
    // The line is told the chip's own character time, 1.5 stop bits and an
    // inexact divisor included.
    EXPECT_EQ(tm.line().settings().characterTime_us(), c.characterTime_us);
    EXPECT_EQ(tm.uart().characterTime_us(), c.characterTime_us);

    tm.line().queueReceive("\xFF\xA5\x5A");
    tm.advance_us(c.characterTime_us - 1);
    EXPECT_FALSE(dataReady());
    tm.advance_us(1);
    ASSERT_TRUE(dataReady());
    // Read half a character late: the next byte keeps the line's pace.
    tm.advance_us(c.characterTime_us / 2);
    EXPECT_EQ(in(kRbr), 0xFF & c.dataMask);
    EXPECT_FALSE(dataReady());
    tm.advance_us(c.characterTime_us - c.characterTime_us / 2 - 1);
    EXPECT_FALSE(dataReady());
    tm.advance_us(1);
    ASSERT_TRUE(dataReady());
    EXPECT_EQ(in(kRbr), 0xA5 & c.dataMask);
    EXPECT_EQ(lsr() & kLsrOverrun, 0);
}

TEST_P(UartTimingTest, TransmitterSendsOneCharacterTimeAfterEachByteEntersTheShiftRegister) {
    const TimingCase& c = GetParam();
    setLine(c.divisor, c.lcr);
    // Enabled before the first write, so that IIR shows each time THR becomes empty.
    out(kIer, kIerTransmitEmpty);
    const int64_t t0 = tm.now_us();

    out(kThr, 0xC1);
    // The holding register empties into the idle shift register at once.
    EXPECT_EQ(lsr() & (kLsrThre | kLsrTemt), kLsrThre);
    EXPECT_EQ(tm.uartRegister(kIir), kIirTransmitEmpty);
    // The shift register is busy with the first byte, so this one stays in THR. That clears both
    // LSR bits and withdraws the transmit interrupt.
    out(kThr, 0x3E);
    EXPECT_EQ(lsr() & (kLsrThre | kLsrTemt), 0);
    EXPECT_EQ(tm.uartRegister(kIir), kIirNoInterrupt);

    tm.advance_us(c.characterTime_us - 1);
    EXPECT_TRUE(tm.line().sent().empty());
    tm.advance_us(1);
    // The first byte is out and the second has moved down: THR is free again, but TEMT stays clear
    // until that one has been sent as well.
    EXPECT_EQ(lsr() & (kLsrThre | kLsrTemt), kLsrThre);
    EXPECT_EQ(tm.uartRegister(kIir), kIirTransmitEmpty);
    tm.advance_us(c.characterTime_us);
    EXPECT_EQ(lsr() & (kLsrThre | kLsrTemt), kLsrThre | kLsrTemt);

    const auto& log = tm.line().sentLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].byte, 0xC1 & c.dataMask);
    // The log is stamped at the end of a character. The second entry at exactly twice the time
    // shows that no gap opens between bytes when THR was filled in time.
    EXPECT_EQ(log[0].at_us, t0 + c.characterTime_us);
    EXPECT_EQ(log[1].byte, 0x3E & c.dataMask);
    EXPECT_EQ(log[1].at_us, t0 + 2 * c.characterTime_us);
}

INSTANTIATE_TEST_SUITE_P(
    Divisors, UartTimingTest,
    ::testing::Values(TimingCase{"b300_8N1", 384, 0x03, 33334, 0xFF, {384, 8, 'N', 1}},
                      TimingCase{"b2400_8N1", 48, 0x03, 4167, 0xFF, {48, 8, 'N', 1}},
                      TimingCase{"b9600_7E1", 12, 0x1A, 1042, 0x7F, {12, 7, 'E', 1}},
                      TimingCase{"b38400_8N2", 3, 0x07, 287, 0xFF, {3, 8, 'N', 2}},
                      TimingCase{"b1200_5N1h", 96, 0x04, 6250, 0x1F, {96, 5, 'N', 2}},
                      TimingCase{"b16457_8N1", 7, 0x03, 608, 0xFF, {7, 8, 'N', 1}},
                      TimingCase{"b1_8N1", 0, 0x03, 5688889, 0xFF, {0, 8, 'N', 1}}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(UartTest, BytesNobodyReadsOverrunAndReadingLsrClearsTheError) {
    const int64_t c = tm.uart().characterTime_us();
    tm.line().queueReceive("xyz");
    tm.advance_us(3 * c);
    // 'y' and 'z' each overwrote a byte, but LSR has one flag for both. Looking leaves it set; the
    // port read in the next line returns it and clears it, while data ready stays until RBR is
    // read.
    EXPECT_EQ(lsr(), kLsrDataReady | kLsrOverrun | kLsrThre | kLsrTemt);
    EXPECT_EQ(in(kLsr), kLsrDataReady | kLsrOverrun | kLsrThre | kLsrTemt);
    EXPECT_EQ(lsr(), kLsrDataReady | kLsrThre | kLsrTemt);
    EXPECT_EQ(in(kRbr), 'z');  // the newest byte overwrote the others
    EXPECT_EQ(tm.line().pendingReceive(), 0u);
}

TEST_F(UartTest, ALateDeliveryPointCatchesUpWithoutOverrunningAndKeepsTheTimeline) {
    // The host did not reach a delivery point for many character times: the
    // bytes whose time has come follow one another as each is read (none
    // overruns the one before), and then the stream is back on its timeline.
    const int64_t c = tm.uart().characterTime_us();
    tm.line().queueReceive("abcdefgh");
    tm.machine().serviceNow();  // the receiver takes 'a' at 0
    // Moves the clock alone, with no service on the way, unlike tm.advance_us. Now 'a' to 'e', due
    // at c to 5c, are all late together.
    tm.clock().advance_us(5 * c);
    std::string got;
    // Each service presents one late byte, and the read makes room for the next. Without the read
    // in between, the next byte would have to wait.
    for (int i = 0; i < 5; ++i) {
        tm.machine().serviceNow();
        EXPECT_EQ(lsr() & (kLsrDataReady | kLsrOverrun), kLsrDataReady) << i;
        got.push_back(static_cast<char>(in(kRbr)));
        EXPECT_EQ(tm.now_us(), 5 * c);  // all of them without waiting
    }
    EXPECT_EQ(got, "abcde");
    // 'f' ends at 6c, as if no delivery point had been late.
    tm.machine().serviceNow();
    EXPECT_FALSE(dataReady());
    EXPECT_EQ(tm.uart().nextEvent_us(), 6 * c);
    tm.advance_us(c);
    EXPECT_EQ(in(kRbr), 'f');

    // Unread, a caught-up byte still gets a character time before the next
    // one overruns it.
    tm.clock().advance_us(4 * c);
    tm.machine().serviceNow();  // 'g' (due at 7c) now, at 10c
    EXPECT_EQ(tm.uart().rbr(), 'g');
    // 'h' was due at 8c, but 'g' only became readable at 10c, so 'h' may overwrite it at 11c and
    // not before. These two steps stop just short of that moment and then on it.
    tm.clock().advance_us(c - 1);
    tm.machine().serviceNow();
    EXPECT_EQ(lsr() & (kLsrDataReady | kLsrOverrun), kLsrDataReady);
    tm.clock().advance_us(1);
    tm.machine().serviceNow();
    EXPECT_EQ(lsr() & (kLsrDataReady | kLsrOverrun), kLsrDataReady | kLsrOverrun);
    EXPECT_EQ(tm.uart().rbr(), 'h');
}

TEST_F(UartTest, AStreamFarBehindTheClockCatchesUpOnlyTheLastPartOfIt) {
    const int64_t c = tm.uart().characterTime_us();
    tm.line().queueReceive(std::string(64, 'x'));
    tm.machine().serviceNow();
    tm.clock().advance_us(10'000'000);
    const int64_t late_us = tm.now_us();
    int caughtUp = 0;
    // Serves and reads in turn, so no byte is lost to an overrun, until the next one lies in the
    // future.
    for (tm.machine().serviceNow(); dataReady(); tm.machine().serviceNow()) {
        in(kRbr);
        ++caughtUp;
    }
    // The first byte, and those that fit into the catch-up limit behind it.
    EXPECT_EQ(caughtUp, 1 + kMaxCatchUp_us / c);
    // The timeline restarts kMaxCatchUp_us before now, and the bytes behind the first follow at
    // character distance from there. If the limit were 10.5 characters, 11 bytes would be caught
    // up and the next would end half a character from now.
    EXPECT_EQ(tm.uart().nextEvent_us(), late_us - kMaxCatchUp_us + caughtUp * c);
}

// When a byte written to an idle transmitter starts: on the stream's
// timeline (when the transmitter went idle) if software has had no chance
// to write it since, but never more than kMaxCatchUp_us before the write;
// when it is written if software had its chance and let it pass.
struct IdleWriteCase {
    const char* name;
    int64_t late_us;   // from the transmitter going idle to the write
    bool writeChance;  // the CPU could have taken THRE meanwhile
    int64_t startsAt;  // 0: when idle, 1: when written, 2: kMaxCatchUp_us before it
};

class UartIdleWriteTest : public UartTest, public ::testing::WithParamInterface<IdleWriteCase> {};

TEST_P(UartIdleWriteTest, ByteWrittenToAnIdleTransmitterStartsOnTheTimelineWithinTheLimit) {
    const IdleWriteCase& c = GetParam();
    const int64_t ch = tm.uart().characterTime_us();
    // THRE is armed and reaches the CPU through an open IRQ 4; with
    // interrupts off the CPU cannot take it, so software has no chance.
    out(kIer, kIerTransmitEmpty);
    out(kMcr, kMcrOut2);
    tm.machine().io().write(0x21, static_cast<uint8_t>(tm.machine().pic().mask() & ~0x10));
    if (!c.writeChance) tm.platform().cpu.disableInterrupts();
    out(kThr, 'a');
    const int64_t idle_us = tm.now_us() + ch;
    tm.advance_us(ch + c.late_us);
    ASSERT_EQ(tm.uart().sentAt_us(), idle_us);
    ASSERT_TRUE(tm.uart().transmitterIdle());

    const int64_t written_us = tm.now_us();
    out(kThr, 'b');
    const int64_t start_us = c.startsAt == 0   ? idle_us
                             : c.startsAt == 1 ? written_us
                                               : written_us - kMaxCatchUp_us;
    EXPECT_EQ(tm.uart().nextTransmitEvent_us(), start_us + ch);
    tm.advance_us(ch);
    EXPECT_EQ(tm.line().sent(), "ab");
    EXPECT_EQ(tm.uart().sentAt_us(), start_us + ch);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, UartIdleWriteTest,
    ::testing::Values(IdleWriteCase{"SoonWithoutAChance", 10'000, false, 0},
                      IdleWriteCase{"At200msWithoutAChance", 200'000, false, 2},
                      IdleWriteCase{"JustInsideTheLimit", kMaxCatchUp_us, false, 0},
                      IdleWriteCase{"At200msAfterAChance", 200'000, true, 1}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(UartTest, InterruptIdentificationFollowsThePriorityOrder) {
    const int64_t c = tm.uart().characterTime_us();
    // Raises the lowest but one condition first, so the order of the reports below cannot come
    // from the order of the events.
    out(kIer, kIerReceivedData | kIerTransmitEmpty | kIerLineStatus |
                  kIerModemStatus);  // THRE is set: 02h pending
    tm.line().queueReceive("12");
    tm.advance_us(2 * c);  // data ready and an overrun
    tm.line().setCarrier(false);

    // Each step reads IIR, then does what clears that condition.
    struct Step {
        uint8_t iir;
        uint16_t clearBy;  // register read that clears it; kIir for THRE
    };
    const std::array<Step, 5> steps{{{kIirLineStatus, kLsr},
                                     {kIirReceivedData, kRbr},
                                     {kIirTransmitEmpty, kIir},
                                     {kIirModemStatus, kMsr},
                                     {kIirNoInterrupt, kIir}}};
    // IIR names only the highest pending condition. Reading LSR clears the overrun but leaves the
    // byte, so received data comes next. The empty THR must survive the two IIR reads that report
    // something else, and is cleared by the one that reports it.
    for (const Step& step : steps) {
        EXPECT_EQ(in(kIir), step.iir);
        if (step.clearBy != kIir) in(step.clearBy);
    }
}

TEST_F(UartTest, WritingIerWithEtbeiWhileThrIsEmptyAsksForTheNextByte) {
    out(kIer, kIerReceivedData);
    EXPECT_EQ(in(kIir), kIirNoInterrupt);
    out(kIer, kIerReceivedData | kIerTransmitEmpty);
    EXPECT_EQ(in(kIir), kIirTransmitEmpty);
    EXPECT_EQ(in(kIir), kIirNoInterrupt);  // reading it as the reported one cleared it
    // The same value again, with the enable bit already set: the write itself raises the interrupt
    // anew, which lets software restart a transmitter that has gone quiet.
    out(kIer, kIerReceivedData | kIerTransmitEmpty);
    EXPECT_EQ(in(kIir), kIirTransmitEmpty);
}

// The status values are, in order, carrier, CTS, DSR and ring. The expected MSR holds the line
// states in its upper four bits and what changed since the last read in its lower four.
struct ModemCase {
    const char* name;
    ModemStatus before;
    ModemStatus after;
    uint8_t msr;
};

class UartModemStatusTest : public UartTest, public ::testing::WithParamInterface<ModemCase> {};

TEST_P(UartModemStatusTest, ChangesSetTheirDeltaBitsUntilMsrIsRead) {
    const ModemCase& c = GetParam();
    tm.line().setStatus(c.before);
    // Throws away the changes that setting the starting state may have left, so the next read
    // shows only the step under test.
    in(kMsr);
    tm.line().setStatus(c.after);
    EXPECT_EQ(in(kMsr), c.msr);
    // The first read cleared the change bits and the line states remain: for CarrierLost 0x38
    // becomes 0x30.
    EXPECT_EQ(in(kMsr), c.msr & 0xF0);
}

constexpr ModemStatus kConnected{true, true, true, false};

INSTANTIATE_TEST_SUITE_P(
    Lines, UartModemStatusTest,
    ::testing::Values(
        ModemCase{"CarrierLost",
                  kConnected,
                  {false, true, true, false},
                  kMsrCts | kMsrDsr | kMsrDeltaDcd},
        ModemCase{"CarrierFound",
                  {false, true, true, false},
                  kConnected,
                  kMsrCts | kMsrDsr | kMsrDcd | kMsrDeltaDcd},
        ModemCase{
            "CtsDrops", kConnected, {true, false, true, false}, kMsrDsr | kMsrDcd | kMsrDeltaCts},
        ModemCase{
            "DsrDrops", kConnected, {true, true, false, false}, kMsrCts | kMsrDcd | kMsrDeltaDsr},
        // TERI marks only the trailing edge of a ring.
        ModemCase{"RingStarts",
                  kConnected,
                  {true, true, true, true},
                  kMsrCts | kMsrDsr | kMsrDcd | kMsrRi},
        ModemCase{"RingEnds",
                  {true, true, true, true},
                  kConnected,
                  kMsrCts | kMsrDsr | kMsrDcd | kMsrTrailingRi},
        ModemCase{"NothingChanges", kConnected, kConnected, kMsrCts | kMsrDsr | kMsrDcd}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct PortCase {
    int com;
    uint16_t base;
    // The PIC request bit the port must raise: 0x10 is IRQ 4, shared by COM1 and COM3, and 0x08 is
    // IRQ 3, shared by COM2 and COM4.
    uint8_t irqBit;
};

class UartIrqTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(UartIrqTest, InterruptOutputReachesItsPicLineOnlyWithOut2) {
    const PortCase& p = GetParam();
    TestMachine::Options options;
    options.scriptedCom1 = false;
    TestMachine tm(options);
    auto owned = std::make_unique<ScriptedLine>(tm.clock());
    // The machine takes ownership of the line below, so this reference is what the test feeds
    // bytes through afterwards.
    ScriptedLine& line = *owned;
    tm.machine().attachLine(p.com, std::move(owned));
    IoBus& io = tm.machine().io();

    io.write(p.base + kIer, kIerReceivedData);
    io.write(p.base + kMcr, kMcrDtr | kMcrRts);
    line.queueReceive("!");
    tm.advance_us(tm.uart(p.com).characterTime_us());
    // The UART itself has the interrupt pending, so a silent PIC can only be due to OUT2 being
    // off.
    ASSERT_EQ(tm.uart(p.com).peekIir(), kIirReceivedData);
    EXPECT_EQ(tm.machine().pic().requests() & 0x18, 0);

    io.write(p.base + kMcr, kMcrDtr | kMcrRts | kMcrOut2);
    tm.machine().serviceNow();
    // Both serial bits are compared, so a request on the wrong line fails as well.
    EXPECT_EQ(tm.machine().pic().requests() & 0x18, p.irqBit);

    io.read(p.base + kRbr);  // served: the line drops again
    tm.machine().serviceNow();
    EXPECT_EQ(tm.machine().pic().requests() & 0x18, 0);
}

INSTANTIATE_TEST_SUITE_P(Ports, UartIrqTest,
                         ::testing::Values(PortCase{1, 0x3F8, 0x10}, PortCase{2, 0x2F8, 0x08},
                                           PortCase{3, 0x3E8, 0x10}, PortCase{4, 0x2E8, 0x08}),
                         [](const auto& tested) {
                             return "COM" + std::to_string(tested.param.com);
                         });

TEST_F(UartTest, DivisorLatchSharesTheFirstTwoRegistersWhileDlabIsSet) {
    EXPECT_EQ(tm.uart().divisor(), kPowerOnDivisor);
    out(kIer, kIerReceivedData);
    const std::size_t reports = tm.line().settingsLog().size();

    out(kLcr, kLcrDlab | 0x03);
    out(kDll, 0x0C);
    out(kDlm, 0x00);
    EXPECT_EQ(in(kDll), 0x0C);
    EXPECT_EQ(in(kDlm), 0x00);
    EXPECT_EQ(tm.uart().ier(), kIerReceivedData);        // IER is not the register written
    EXPECT_EQ(tm.line().settingsLog().size(), reports);  // not yet reported

    out(kLcr, 0x03);
    EXPECT_EQ(in(kIer), kIerReceivedData);
    ASSERT_EQ(tm.line().settingsLog().size(), reports + 1);
    EXPECT_EQ(tm.line().settings().speed_bps(), 9600);
    EXPECT_EQ(tm.uart().characterTime_us(), 1042);
}

TEST_F(UartTest, McrDrivesDtrAndRtsAndLoopbackKeepsBytesInside) {
    out(kMcr, kMcrDtr);
    EXPECT_TRUE(tm.line().dtr());
    EXPECT_FALSE(tm.line().rts());
    out(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
    EXPECT_TRUE(tm.line().dtr());
    EXPECT_TRUE(tm.line().rts());

    // Loopback: the outputs go inactive, MSR shows them, the byte comes back.
    out(kMcr, kMcrDtr | kMcrRts | kMcrOut2 | kMcrLoopback);
    EXPECT_FALSE(tm.line().dtr());
    EXPECT_FALSE(tm.line().rts());
    // Inside the chip DTR feeds DSR, RTS feeds CTS and OUT2 feeds DCD, which is why all three read
    // as set. The mask leaves out the change bits.
    EXPECT_EQ(in(kMsr)&0xF0, kMsrCts | kMsrDsr | kMsrDcd);
    out(kThr, 'L');
    tm.advance_us(tm.uart().characterTime_us());
    EXPECT_EQ(in(kRbr), 'L');
    EXPECT_TRUE(tm.line().sent().empty());
}

TEST(UartAbsentTest, PortsWithoutAUartReadFFhUntilALineIsAttached) {
    TestMachine::Options options;
    options.scriptedCom1 = false;
    TestMachine tm(options);
    Cpu& cpu = tm.platform().cpu;
    for (const uint16_t base : Machine::kComBase) {
        for (uint16_t offset = 0; offset < kRegisterCount; ++offset) {
            // Zero is written first, so a port that stored anything would read back 0 and not FFh.
            cpu.outp(base + offset, 0);
            EXPECT_EQ(cpu.inp(base + offset), 0xFF) << std::hex << base + offset;
        }
    }
    tm.machine().attachLine(2, std::make_unique<ScriptedLine>(tm.clock()));
    EXPECT_EQ(cpu.inp(0x2F8 + kIer), 0);
    EXPECT_EQ(cpu.inp(0x2F8 + kIir), kIirNoInterrupt);
    EXPECT_EQ(cpu.inp(0x3F8 + kIer), 0xFF);
    // Attaching null takes the UART away again, and its ports go back to reading FFh.
    tm.machine().attachLine(2, nullptr);
    EXPECT_EQ(cpu.inp(0x2F8 + kIer), 0xFF);
}

// Full speed: the pace register (offset 2 while DLAB is set).
class UartFullSpeedTest : public UartTest {
  protected:
    void setPace(uint8_t pace) {
        out(kLcr, kLcrDlab | 0x03);
        out(kPace, pace);
        out(kLcr, 0x03);
    }
};

TEST_F(UartFullSpeedTest, PaceRegisterReadsBackOnlyWhereTheLineCanRunSo) {
    for (const bool capable : {true, false}) {
        SCOPED_TRACE(capable);
        tm.line().setFullSpeedCapable(capable);
        setPace(kPaceFullSpeed);
        out(kLcr, kLcrDlab | 0x03);
        EXPECT_EQ(in(kPace), capable ? kPaceFullSpeed : 0);
        out(kLcr, 0x03);
        EXPECT_EQ(in(kIir), kIirNoInterrupt);  // IIR again once DLAB is off
        EXPECT_EQ(tm.uart().fullSpeed(), capable);
        EXPECT_EQ(tm.line().settings().fullSpeed, capable);
        EXPECT_EQ(tm.uart().characterTime_us(), capable ? 0 : 4167);
        setPace(0);
        EXPECT_FALSE(tm.line().settings().fullSpeed);
        EXPECT_EQ(tm.uart().characterTime_us(), 4167);
    }
}

TEST_F(UartFullSpeedTest, EachByteIsThereAsSoonAsTheOneBeforeWasReadAndNoneIsOverrun) {
    out(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
    setPace(kPaceFullSpeed);
    Text stream;
    for (int i = 0; i < 3000; ++i) stream.push_back(static_cast<char>(i * 7));
    tm.line().queueReceive(stream);
    tm.advance_us(1);  // the line is looked at when it is serviced
    const int64_t start_us = tm.now_us();
    Text read;
    while ((in(kLsr)&kLsrDataReady) != 0) read.push_back(static_cast<char>(in(kRbr)));
    EXPECT_EQ(read.size(), stream.size());
    EXPECT_TRUE(read == stream);
    EXPECT_EQ(tm.now_us(), start_us);  // no character time went by
    EXPECT_EQ(tm.uart().overruns(), 0u);
    EXPECT_EQ(tm.line().pendingReceive(), 0u);

    // Bytes that come after the line ran dry are taken at the next service.
    tm.line().queueReceive("Z");
    EXPECT_EQ(in(kLsr)&kLsrDataReady, 0);
    tm.advance_us(1);
    ASSERT_TRUE(dataReady());
    EXPECT_EQ(in(kRbr), 'Z');

    // Unread, a byte stays: the next waits in the line instead of overrunning.
    tm.line().queueReceive("12");
    tm.advance_ms(100);
    EXPECT_EQ(in(kRbr), '1');
    EXPECT_EQ(in(kRbr), '2');
    EXPECT_EQ(lsr() & kLsrOverrun, 0);
}

TEST_F(UartFullSpeedTest, RtsOffHoldsTheLineBack) {
    out(kMcr, kMcrDtr | kMcrOut2);
    setPace(kPaceFullSpeed);
    tm.line().queueReceive("AB");
    tm.advance_ms(10);
    EXPECT_FALSE(dataReady());
    EXPECT_EQ(tm.line().pendingReceive(), 2u);
    out(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
    EXPECT_EQ(in(kRbr), 'A');
    EXPECT_EQ(in(kRbr), 'B');
}

TEST_F(UartFullSpeedTest, TransmitterHandsOverAtOnceAndHoldsWhileTheLineHasNoRoom) {
    setPace(kPaceFullSpeed);
    const int64_t start_us = tm.now_us();
    out(kThr, 'A');
    EXPECT_EQ(tm.line().sent(), "A");
    EXPECT_EQ(tm.line().sentLog().back().at_us, start_us);
    EXPECT_EQ(lsr() & (kLsrThre | kLsrTemt), kLsrThre | kLsrTemt);

    tm.line().setReadyToSend(false);
    out(kThr, 'B');  // into the shift register, held there
    out(kThr, 'C');  // behind it in THR
    tm.advance_ms(50);
    EXPECT_EQ(tm.line().sent(), "A");
    EXPECT_EQ(lsr() & (kLsrThre | kLsrTemt), 0);
    EXPECT_EQ(tm.uart().nextTransmitEvent_us(), -1);  // waits for room, not a time

    tm.line().setReadyToSend(true);
    tm.advance_us(1);
    EXPECT_EQ(tm.line().sent(), "ABC");
    EXPECT_EQ(lsr() & (kLsrThre | kLsrTemt), kLsrThre | kLsrTemt);
}

TEST_F(UartFullSpeedTest, BackAtARateABytePutOffGoesOneCharacterTimeFromThen) {
    setPace(kPaceFullSpeed);
    tm.line().setReadyToSend(false);
    out(kThr, 'X');
    tm.advance_ms(5);
    setPace(0);
    tm.line().setReadyToSend(true);
    const int64_t back_us = tm.now_us();
    tm.advance_us(tm.uart().characterTime_us() - 1);
    EXPECT_TRUE(tm.line().sent().empty());
    tm.advance_us(1);
    ASSERT_EQ(tm.line().sent(), "X");
    EXPECT_EQ(tm.line().sentLog().back().at_us, back_us + 4167);
}

}  // namespace
}  // namespace kestrel
