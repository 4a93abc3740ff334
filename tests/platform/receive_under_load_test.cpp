// The receive path (UART, PIC, interrupt delivery, the driver's ring) when
// the host is slow: a frontend frame or a preempted process that takes time
// at a delivery point, even while the logic has interrupts off for the few
// steps of comReadByte, must not cost a byte. Bytes are lost only where the
// PC would lose them too: when a byte sits in RBR through a chance to read
// it.

#include <gtest/gtest.h>

#include <memory>

#include "platform/pc/frontend.h"
#include "platform/pc/pic8259.h"
#include "platform/uart_registers.h"
#include "serial/uart_driver.h"
#include "support/taken_byte.h"
#include "support/test_machine.h"

namespace kestrel {
namespace {

// A frontend whose frames cost host time: at most one frame per
// millisecond (the machine's service interval on the real clock), and each
// moves the virtual clock on inside the pump, as a real frame keeps the
// host from the next delivery point.
class SlowFrontend : public Frontend {
  public:
    SlowFrontend(VirtualHostClock& clock, int64_t frame_us) : clock_(clock), frame_us_(frame_us) {}
    void pump(Machine&) override {
        if (clock_.now_us() - lastFrame_us_ < Scheduler::kServiceInterval_us) return;
        clock_.advance_us(frame_us_);
        lastFrame_us_ = clock_.now_us();
    }

  private:
    VirtualHostClock& clock_;
    int64_t frame_us_;
    int64_t lastFrame_us_ = -Scheduler::kServiceInterval_us;
};

Text stream(std::size_t size) {
    Text bytes;
    uint32_t x = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(x >> 24));
    }
    return bytes;
}

class ReceiveUnderLoadTest : public ::testing::Test {
  protected:
    void open(uint16_t divisor) {
        int16_t status = -1;
        ASSERT_EQ(driver.comOpen(1, 1024, 1024, status), 0);
        // The divisor straight into the UART: 115200 bit/s is beyond comSetBaud.
        Cpu& cpu = tm.platform().cpu;
        cpu.outp(0x3F8 + uart::kLcr, uart::kLcrDlab | 0x03);
        cpu.outpw(0x3F8 + uart::kDll, divisor);
        cpu.outp(0x3F8 + uart::kLcr, 0x03);
    }
    // Reads as the terminal does, a slice per pass, until `expected` bytes
    // came or the line has been quiet for a long time.
    Text readAll(std::size_t expected) {
        Text got;
        int64_t quietSince_us = tm.now_us();
        while (got.size() < expected && tm.now_us() - quietSince_us < 1'000'000) {
            for (int i = 0; i < 80 && driver.comReceiveCount() != 0; ++i) got += takenByte(driver);
            if (driver.comReceiveCount() == 0) tm.platform().cpu.idle();
            if (tm.line().pendingReceive() != 0 || driver.comReceiveCount() != 0) {
                quietSince_us = tm.now_us();
            }
        }
        return got;
    }

    TestMachine tm;
    UartDriver driver{tm.platform().cpu, tm.platform().dos};
};

struct LoadCase {
    const char* name;
    uint16_t divisor;
    int64_t frame_us;  // host time each frontend pump costs
};

class SlowHostTest : public ReceiveUnderLoadTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SlowHostTest, EveryByteArrivesInOrder) {
    const LoadCase& c = GetParam();
    open(c.divisor);
    SlowFrontend frontend(tm.clock(), c.frame_us);
    tm.machine().setFrontend(&frontend);
    const Text sent = stream(8000);
    tm.line().queueReceive(sent);

    const Text got = readAll(sent.size());
    tm.machine().setFrontend(nullptr);
    EXPECT_EQ(tm.uart().overruns(), 0u);
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
    driver.comClose();
}

// Character times: 260 us at 38400 bit/s, 87 us at 115200. Every frame is
// longer than one character, so the next byte falls due while the one before
// has not been delivered.
INSTANTIATE_TEST_SUITE_P(Frames, SlowHostTest,
                         ::testing::Values(LoadCase{"b38400_ttyFrame", 3, 400},
                                           LoadCase{"b115200_ttyFrame", 1, 300},
                                           LoadCase{"b115200_preempted", 1, 2000}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(ReceiveUnderLoadTest, ACriticalSectionAcrossALateDeliveryPointHoldsTheNextByte) {
    open(1);
    const int64_t c = tm.uart().characterTime_us();
    tm.line().queueReceive("ab");
    tm.machine().serviceNow();  // the receiver takes 'a' from the line
    Cpu& cpu = tm.platform().cpu;
    cpu.disableInterrupts();
    tm.clock().advance_us(c);
    cpu.idle();  // 'a' arrives while the flag is clear
    EXPECT_EQ(driver.comReceiveCount(), 0);
    tm.clock().advance_us(c);
    cpu.idle();  // 'b' is due, but 'a' has had no chance to be read
    EXPECT_EQ(tm.uart().rbr(), 'a');
    EXPECT_EQ(tm.uart().lsr() & uart::kLsrOverrun, 0);
    cpu.enableInterrupts();
    tm.advance_us(2 * c);
    EXPECT_EQ(driver.comReadByte(), uint8_t{'a'});
    EXPECT_EQ(driver.comReadByte(), uint8_t{'b'});
    EXPECT_EQ(tm.uart().overruns(), 0u);
}

TEST_F(ReceiveUnderLoadTest, BytesThatNobodyReadsThroughTheirChanceOverrunAsOnThePc) {
    open(1);
    // The interrupt is deliverable, but the vector goes back to the BIOS
    // routine, which only ends the interrupt: RBR is never read.
    tm.platform().dos.setVector(0x0C, CpuModel::biosDefault(0x0C));
    tm.line().queueReceive("xyz");
    tm.advance_us(4 * tm.uart().characterTime_us());
    EXPECT_EQ(tm.uart().overruns(), 2u);
    EXPECT_EQ(tm.uart().rbr(), 'z');
    EXPECT_EQ(tm.line().pendingReceive(), 0u);
    driver.comClose();
}

}  // namespace
}  // namespace kestrel
