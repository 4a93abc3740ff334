// When the emulated CPU runs an interrupt handler: only at delivery points,
// only with the interrupt flag set, with the flag cleared while it runs,
// never nested, and not again until the PIC has had its EOI.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/pc/cpu_model.h"
#include "platform/pc/pic8259.h"
#include "support/test_machine.h"

namespace kestrel {
namespace {

// IRQ 1 and IRQ 5 are lines no emulated device drives, so the test holds
// them itself.
constexpr int kIrq = 5;
constexpr uint8_t kVector = 0x0D;
constexpr int kHighIrq = 1;
constexpr uint8_t kHighVector = 0x09;

class RecordingHandler : public InterruptHandler {
  public:
    explicit RecordingHandler(std::function<void()> body = {}) : body_(std::move(body)) {}
    void onInterrupt() override {
        ++calls;
        maxDepth = std::max(maxDepth, ++depth);
        if (body_) body_();
        --depth;
    }
    int calls = 0;
    int depth = 0;
    int maxDepth = 0;

  private:
    std::function<void()> body_;
};

class InterruptDeliveryTest : public ::testing::Test {
  protected:
    InterruptDeliveryTest() {
        TestMachine::Options options;
        options.scriptedCom1 = false;
        tm = std::make_unique<TestMachine>(options);
    }
    Cpu& cpu() { return tm->platform().cpu; }
    Pic8259& pic() { return tm->machine().pic(); }
    void install(uint8_t vector, RecordingHandler& handler) {
        tm->platform().dos.setVector(vector, cpu().handlerAddress(handler));
    }
    void unmask(int irq) {
        cpu().outp(pic::kMaskPort, static_cast<uint8_t>(cpu().inp(pic::kMaskPort) & ~(1 << irq)));
    }
    void endOfInterrupt() { cpu().outp(pic::kCommandPort, pic::kOcw2NonSpecificEoi); }

    std::unique_ptr<TestMachine> tm;
};

TEST_F(InterruptDeliveryTest, RunsOnlyAtADeliveryPointWithTheFlagSet) {
    bool flagInside = true;
    RecordingHandler handler([&] {
        flagInside = tm->machine().cpu().interruptsEnabled();
        pic().setLine(kIrq, false);
        endOfInterrupt();
    });
    install(kVector, handler);
    unmask(kIrq);

    cpu().disableInterrupts();
    pic().setLine(kIrq, true);
    for (int i = 0; i < 5; ++i) cpu().idle();
    cpu().inp(0x3F8);
    EXPECT_EQ(handler.calls, 0);

    cpu().enableInterrupts();  // a delivery point with the flag set
    EXPECT_EQ(handler.calls, 1);
    EXPECT_FALSE(flagInside);
    EXPECT_TRUE(tm->machine().cpu().interruptsEnabled());  // IRET gives it back

    pic().setLine(kIrq, true);
    EXPECT_EQ(handler.calls, 1);  // raising a line is not a delivery point
    tm->platform().keyboard.poll();
    EXPECT_EQ(handler.calls, 2);
    pic().setLine(kIrq, true);
    tm->platform().clock.timeOfDay();
    EXPECT_EQ(handler.calls, 3);
}

TEST_F(InterruptDeliveryTest, AHandlerIsNeverEnteredAgainWhileItRuns) {
    RecordingHandler high([&] {
        pic().setLine(kHighIrq, false);
        endOfInterrupt();
    });
    RecordingHandler low([&] {
        // A higher line comes up, and the handler reaches delivery points,
        // even with the flag set again: nothing runs inside it.
        pic().setLine(kHighIrq, true);
        cpu().enableInterrupts();
        cpu().idle();
        cpu().inp(pic::kMaskPort);
        EXPECT_EQ(high.calls, 0);
        pic().setLine(kIrq, false);
        endOfInterrupt();
    });
    install(kVector, low);
    install(kHighVector, high);
    unmask(kIrq);
    unmask(kHighIrq);

    pic().setLine(kIrq, true);
    cpu().idle();
    EXPECT_EQ(low.calls, 1);
    EXPECT_EQ(low.maxDepth, 1);
    EXPECT_EQ(high.calls, 1);  // delivered after the first returned
    EXPECT_EQ(high.maxDepth, 1);
}

TEST_F(InterruptDeliveryTest, WithoutEoiTheLineIsNotDeliveredAgain) {
    RecordingHandler handler;  // serves nothing, sends no EOI
    install(kVector, handler);
    unmask(kIrq);
    pic().setLine(kIrq, true);
    for (int i = 0; i < 10; ++i) cpu().idle();
    EXPECT_EQ(handler.calls, 1);
    endOfInterrupt();
    EXPECT_EQ(handler.calls, 2);  // the line is still high
}

TEST_F(InterruptDeliveryTest, MaskedLinesWaitAndTheDefaultVectorEndsTheInterrupt) {
    RecordingHandler handler;
    install(kVector, handler);
    pic().setLine(kIrq, true);  // IRQ 5 starts masked
    for (int i = 0; i < 5; ++i) cpu().idle();
    EXPECT_EQ(handler.calls, 0);

    // With the BIOS's routine in the vector the EOI comes from there. A
    // line nobody serves is delivered at most a bounded number of times per
    // point, so the machine is never held.
    tm->platform().dos.setVector(kVector, CpuModel::biosDefault(kVector));
    const uint64_t before = tm->machine().cpu().deliveredCount();
    unmask(kIrq);
    EXPECT_EQ(handler.calls, 0);
    EXPECT_EQ(pic().inService(), 0);
    EXPECT_EQ(tm->machine().cpu().deliveredCount() - before,
              static_cast<uint64_t>(Machine::kMaxDeliveriesPerPoint));
}

TEST(CpuVectorTest, HandlersGetStableDistinctAddressesAndVectorsStartAtTheBios) {
    TestMachine tm;
    Dos& dos = tm.platform().dos;
    Cpu& cpu = tm.platform().cpu;
    RecordingHandler a;
    RecordingHandler b;
    const FarPtr first = cpu.handlerAddress(a);
    EXPECT_EQ(cpu.handlerAddress(a), first);
    EXPECT_NE(cpu.handlerAddress(b), first);

    EXPECT_EQ(dos.getVector(0x0C), CpuModel::biosDefault(0x0C));
    EXPECT_NE(dos.getVector(0x0B), dos.getVector(0x0C));
    dos.setVector(0x0C, first);
    EXPECT_EQ(dos.getVector(0x0C), first);
    EXPECT_EQ(tm.machine().cpu().vector(0x0C), first);
}

}  // namespace
}  // namespace kestrel
