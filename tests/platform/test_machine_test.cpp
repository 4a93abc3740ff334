// The test machine itself: time moves only when asked or when the machine
// idles, advancing stops at every device event, runUntil keeps its bound.

#include "support/test_machine.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/pic8259.h"
#include "platform/pc/uart8250.h"

namespace kestrel {
namespace {

using namespace uart;
using namespace uart8250;

TEST(TestMachineTest, RunUntilStopsWhenDoneOrAtItsLimit) {
    TestMachine tm;
    // The condition is looked at between waits, so the stop may come late by up to one idle wait.
    EXPECT_TRUE(tm.runUntil([&] { return tm.now_us() >= 250000; }, 1000000));
    EXPECT_GE(tm.now_us(), 250000);
    EXPECT_LE(tm.now_us(), 250000 + Machine::kMaxIdleWait_us);

    const int64_t start = tm.now_us();
    int calls = 0;
    // The count never goes below zero, so the limit alone ends this run. As no wait may exceed
    // kMaxIdleWait_us, dividing the minute by it gives the least number of looks, checked below.
    EXPECT_FALSE(tm.runUntil([&] { return ++calls < 0; }, 60000000));  // a minute
    EXPECT_GE(tm.now_us() - start, 60000000);
    EXPECT_LE(tm.now_us() - start, 60000000 + Machine::kMaxIdleWait_us);
    EXPECT_GT(calls, 60000000 / Machine::kMaxIdleWait_us);
}

TEST(TestMachineTest, NothingMovesTimeButWaitsAndAdvances) {
    TestMachine tm;
    Cpu& cpu = tm.platform().cpu;
    for (int i = 0; i < 100; ++i) cpu.outp(0x3F8 + kScr, static_cast<uint8_t>(i));
    EXPECT_EQ(tm.now_us(), 0);  // non-idle points never wait
    tm.advance_ms(3);
    EXPECT_EQ(tm.now_us(), 3000);
}

class ArrivalRecorder : public InterruptHandler {
  public:
    ArrivalRecorder(TestMachine& tm) : tm_(tm) {}
    void onInterrupt() override {
        Cpu& cpu = tm_.platform().cpu;
        // Bit 0 of IIR is set when nothing is pending. Reading RBR clears the received-data
        // condition, so the loop ends once the byte is taken.
        while ((cpu.inp(0x3F8 + kIir) & kIirNoInterrupt) == 0) {
            bytes.push_back(cpu.inp(0x3F8 + kRbr));
            times_us.push_back(tm_.now_us());
        }
        // Without this EOI the PIC would keep IRQ 4 in service, and 'b' and 'z' would not reach
        // the handler.
        cpu.outp(pic::kCommandPort, pic::kOcw2NonSpecificEoi);
    }
    std::vector<uint8_t> bytes;
    std::vector<int64_t> times_us;

  private:
    TestMachine& tm_;
};

TEST(TestMachineTest, AdvanceStopsAtEveryDeviceEventOnTheWay) {
    TestMachine tm;
    Cpu& cpu = tm.platform().cpu;
    ArrivalRecorder handler(tm);
    tm.platform().dos.setVector(0x0C, cpu.handlerAddress(handler));
    // A received byte passes three gates on its way to the handler: this IER bit, OUT2 in MCR, and
    // bit 4 of the PIC mask for IRQ 4.
    cpu.outp(0x3F8 + kIer, kIerReceivedData);
    cpu.outp(0x3F8 + kMcr, kMcrDtr | kMcrRts | kMcrOut2);
    cpu.outp(pic::kMaskPort, cpu.inp(pic::kMaskPort) & ~0x10);

    const int64_t c = tm.uart().characterTime_us();
    tm.line().queueReceiveAt(1234, "ab");
    tm.line().queueReceiveAt(100000, "z");
    // Had time jumped to the end in one step, the handler would stamp 1000000 instead of each
    // byte's own arrival.
    tm.advance_us(1000000);  // one call, many events
    ASSERT_EQ(handler.times_us.size(), 3u);
    EXPECT_EQ(handler.times_us[0], 1234 + c);
    EXPECT_EQ(handler.times_us[1], 1234 + 2 * c);
    EXPECT_EQ(handler.times_us[2], 100000 + c);
    EXPECT_EQ(std::string(handler.bytes.begin(), handler.bytes.end()), "abz");
    EXPECT_EQ(tm.now_us(), 1000000);
}

}  // namespace
}  // namespace kestrel
