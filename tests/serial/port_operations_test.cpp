// Opening, closing and framing the modem port: the heap room lent around the
// driver's open and taken back at close, the parity letter of a framing
// text, and a port change that leaves one port open.

#include "serial/port_operations.h"

#include <gtest/gtest.h>

#include "platform/pc/dos_services.h"
#include "serial/serial_fixture.h"

namespace kestrel::test {
namespace {

constexpr int32_t kHeap = DosServices::kInitialHeap_bytes;

class PortOperationsTest : public SerialFixture {
  protected:
    // Built on first use and again after each rebuild(), because it is constructed on a driver and
    // DOS that rebuild() replaces. The generation starts at 1 in a test, so the initial -1 never
    // matches.
    PortOperations& port() {
        if (!port_ || portGeneration_ != generation()) {
            port_ = std::make_unique<PortOperations>(driver(), dos());
            portGeneration_ = generation();
        }
        return *port_;
    }
    int32_t heap() { return tm().machine().dos().heapSize(); }

  private:
    std::unique_ptr<PortOperations> port_;
    int portGeneration_ = -1;
};

TEST_F(PortOperationsTest, OpenLendsBothRingsAndSlackToDosAndCloseTakesItBack) {
    struct Case {
        uint16_t receiveSize, transmitSize;
        // The two ring sizes plus 64 bytes: 1024 + 1024 + 64 = 2112, and 40000 + 20000 + 64 =
        // 60064. Even empty rings lend the 64.
        int32_t lent;
    };
    // Sizes of 32 KB and more are lent in full, not as negative numbers.
    const Case cases[] = {{1024, 1024, 2112}, {0, 0, 64}, {40000, 20000, 60064}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lent);
        // A fresh machine per case, so the heap starts at kHeap again.
        rebuild({});
        int16_t status = -1;
        port().open(1, c.receiveSize, c.transmitSize, status);
        EXPECT_EQ(status, kComOpened);
        EXPECT_TRUE(driver().isOpen());
        EXPECT_EQ(heap(), kHeap - c.lent);
        port().close();
        EXPECT_FALSE(driver().isOpen());
        EXPECT_EQ(heap(), kHeap);
        // The driver's own memory blocks must be gone as well, not just the heap room returned.
        EXPECT_EQ(tm().machine().memory().blockCount(), 0u);
    }
}

// The caller has to close after a failed open too, as only close() gives the heap room back.
TEST_F(PortOperationsTest, AFailedOpenPassesTheStatusOnAndKeepsTheRoomLentUntilClose) {
    struct Case {
        int16_t port;
        uint16_t freeParagraphs;
        int16_t status;
    };
    // Nothing is attached at COM2, and 7 is no PC port. In the last case 100 paragraphs of 16
    // bytes are 1600 bytes, too few for two rings of 1024.
    const Case cases[] = {{2, 0x8000, kComNoPort}, {7, 0x8000, kComNoPort}, {1, 100, kComNoMemory}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        TestMachine::Options options;
        options.freeParagraphs = c.freeParagraphs;
        rebuild(options);
        int16_t status = -1;
        port().open(c.port, 1024, 1024, status);
        EXPECT_EQ(status, c.status);
        EXPECT_FALSE(driver().isOpen());
        EXPECT_EQ(heap(), kHeap - 2112);
        port().close();  // closed port: only the heap grows back
        EXPECT_EQ(heap(), kHeap);
        // COM1's modem lines stay down through the failed open and the close.
        EXPECT_EQ(tm().uart().mcr(), 0x00);
    }
}

TEST_F(PortOperationsTest, SetLineParametersTakesTheParityFromTheFirstLetterInEitherCase) {
    struct Case {
        const char* parity;
        int16_t dataBits, stopBits;
        uint8_t lcr;
    };
    // In the 8250's line control register 0x02 is 7 and 0x03 is 8 data bits, 0x04 two stop bits,
    // 0x08 parity on, 0x10 even and 0x20 fixed parity. So "E" with 7 and 1 is 0x02 + 0x08 + 0x10 =
    // 0x1A, and "s" with 7 and 2 is 0x02 + 0x04 + 0x38 = 0x3E. An empty or unknown text means no
    // parity.
    const Case cases[] = {
        {"E", 7, 1, 0x1A},  {"e", 7, 1, 0x1A}, {"x", 8, 1, 0x03},    {"", 8, 1, 0x03},
        {"N", 8, 1, 0x03},  {"o", 8, 1, 0x0B}, {"Mark", 8, 1, 0x2B}, {"Space", 8, 1, 0x3B},
        {"NE", 8, 1, 0x03},  // only the first letter counts
        {"s", 7, 2, 0x3E},
    };
    // Opened through the fixture, directly on the driver, so no heap room is lent here.
    ASSERT_EQ(open(), kComOpened);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parity);
        port().setLineParameters(c.parity, c.dataBits, c.stopBits);
        EXPECT_EQ(tm().uart().lcr(), c.lcr);
    }
}

TEST_F(PortOperationsTest, AFramingSetsItsDataBitsParityAndStopBits) {
    struct Case {
        Framing framing;
        uint8_t lcr;
    };
    // The same register values as "E" with 7 and 1 and "N" with 8 and 1 above.
    const Case cases[] = {{Framing::SevenEvenOne, 0x1A}, {Framing::EightNoneOne, 0x03}};
    ASSERT_EQ(open(), kComOpened);
    for (const Case& c : cases) {
        SCOPED_TRACE(framingText(c.framing));
        port().setFraming(c.framing);
        EXPECT_EQ(tm().uart().lcr(), c.lcr);
    }
}

TEST_F(PortOperationsTest, APortChangeLeavesOnlyTheNewPortOpen) {
    auto com2 = std::make_unique<ScriptedLine>(tm().clock());
    // Taken before the move: the machine then owns the line, but the object stays where it is.
    ScriptedLine& line2 = *com2;
    tm().machine().attachLine(2, std::move(com2));
    // Must come before the first open, as it is the state COM1 has to return to.
    const HardwareSnapshot found = snapshot(tm());
    const uint8_t foundMask = tm().machine().pic().mask();

    int16_t status = -1;
    port().open(1, 1024, 1024, status);
    ASSERT_EQ(status, kComOpened);
    port().close();
    port().open(2, 1024, 1024, status);
    ASSERT_EQ(status, kComOpened);

    EXPECT_EQ(driver().portBase(), 0x2F8);
    EXPECT_EQ(tm().machine().memory().blockCount(), 2u);  // the closed port's two are freed
    EXPECT_EQ(heap(), kHeap - 2112);
    // COM1 and its interrupt back as found (DTR stays raised).
    EXPECT_EQ(tm().uart(1).mcr(), 0x01);
    EXPECT_EQ(tm().uart(1).ier(), 0x00);
    EXPECT_EQ(tm().machine().cpu().vector(0x0C), found.vector0C);
    // COM2 uses IRQ 3, bit 3 of the mask, and a cleared bit lets the interrupt through. All other
    // bits are as found, COM1's IRQ 4 included.
    EXPECT_EQ(tm().machine().pic().mask(), foundMask & ~0x08);
    // COM2 set up and served.
    EXPECT_EQ(tm().uart(2).mcr(), 0x0B);
    // Only the received-data interrupt is enabled. The 0x0B above is DTR, RTS and OUT2, which on a
    // PC connects the UART to its interrupt line.
    EXPECT_EQ(tm().uart(2).ier(), 0x01);
    EXPECT_EQ(tm().machine().cpu().vector(0x0B), cpu().handlerAddress(driver()));
    // Queued on the closed port on purpose: these characters must not turn up in what is read
    // below.
    line().queueReceive("one");
    line2.queueReceive("two");
    // A character of 10 bits takes about 4.2 ms at 2400 bit/s, so this wait of some 26.7 ms leaves
    // room for all three.
    waitCharacters(4);
    EXPECT_EQ(readAll(), "two");
    driver().comSend("hi");
    waitCharacters(3);
    EXPECT_EQ(line2.sent(), "hi");
    EXPECT_EQ(line().sent(), "");
}

}  // namespace
}  // namespace kestrel::test
