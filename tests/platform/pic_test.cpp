// The 8259 on its own: mask register, fully nested priority, EOI commands,
// and the IRR/ISR read-back through OCW3.

#include <gtest/gtest.h>

#include "platform/pc/pic8259.h"

namespace kestrel {
namespace {

class PicTest : public ::testing::Test {
  protected:
    void unmaskAll() { pic.writePort(pic::kMaskPort, 0x00); }
    Pic8259 pic;
};

TEST_F(PicTest, StartsWithTheSerialAndPrinterLinesMaskedAndMaskIsPort21h) {
    EXPECT_EQ(pic.readPort(pic::kMaskPort), 0xB8);
    pic.setLine(4, true);
    EXPECT_FALSE(pic.pendingIrq());  // masked
    pic.writePort(pic::kMaskPort, 0xA8);
    EXPECT_EQ(pic.readPort(pic::kMaskPort), 0xA8);
    EXPECT_EQ(pic.pendingIrq(), 4);
    EXPECT_EQ(pic.acknowledge(), 0x0C);
}

TEST_F(PicTest, LowerLinesWaitForTheEoiOfAHigherOneInService) {
    unmaskAll();
    pic.setLine(5, true);
    pic.setLine(3, true);
    EXPECT_EQ(pic.acknowledge(), 0x0B);  // IRQ 3 before IRQ 5
    EXPECT_EQ(pic.inService(), 0x08);
    EXPECT_FALSE(pic.pendingIrq());  // IRQ 5 is lower than the one in service
    pic.setLine(3, false);
    pic.writePort(pic::kCommandPort, pic::kOcw2NonSpecificEoi);
    EXPECT_EQ(pic.inService(), 0x00);
    EXPECT_EQ(pic.acknowledge(), 0x0D);
}

TEST_F(PicTest, AHigherLineMayInterruptALowerOneInService) {
    unmaskAll();
    pic.setLine(5, true);
    ASSERT_EQ(pic.acknowledge(), 0x0D);
    pic.setLine(1, true);
    EXPECT_EQ(pic.acknowledge(), 0x09);
    EXPECT_EQ(pic.inService(), 0x22);
    // A non-specific EOI ends the highest one in service; a specific one
    // ends the line it names.
    pic.writePort(pic::kCommandPort, pic::kOcw2NonSpecificEoi);
    EXPECT_EQ(pic.inService(), 0x20);
    pic.writePort(pic::kCommandPort, pic::kOcw2SpecificEoi | 5);
    EXPECT_EQ(pic.inService(), 0x00);
}

TEST_F(PicTest, ALineServedBeforeItWasAcknowledgedRaisesNothing) {
    unmaskAll();
    pic.setLine(4, true);
    pic.setLine(4, false);
    EXPECT_FALSE(pic.acknowledge());
    EXPECT_EQ(pic.inService(), 0);
}

TEST_F(PicTest, Ocw3SelectsWhichRegisterPort20hReads) {
    unmaskAll();
    pic.setLine(3, true);
    pic.setLine(4, true);
    ASSERT_EQ(pic.acknowledge(), 0x0B);
    EXPECT_EQ(pic.readPort(pic::kCommandPort), 0x18);  // IRR after reset
    pic.writePort(pic::kCommandPort, pic::kOcw3ReadIsr);
    EXPECT_EQ(pic.readPort(pic::kCommandPort), 0x08);
    pic.writePort(pic::kCommandPort, pic::kOcw3ReadIrr);
    EXPECT_EQ(pic.readPort(pic::kCommandPort), 0x18);
    // Neither OCW3 nor a re-initialisation attempt counts as an EOI.
    pic.writePort(pic::kCommandPort, 0x11);
    EXPECT_EQ(pic.inService(), 0x08);
    EXPECT_EQ(pic.readPort(pic::kMaskPort), 0x00);
}

}  // namespace
}  // namespace kestrel
