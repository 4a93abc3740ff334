// What the program sees of a telnet: or tcp: line through the emulated UART:
// comCarrier follows the connection as it comes up, and as the peer closes
// or resets it, after the last byte it sent.

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "line_test_support.h"
#include "platform/line/network/network_line.h"
#include "serial/uart_driver.h"
#include "support/taken_byte.h"
#include "support/test_machine.h"

namespace kestrel {
namespace {

using namespace linetest;

// Runs the machine (on its virtual clock) while real time passes for the
// socket, until `done` or five real seconds.
template <typename Done>
bool runFor(TestMachine& tm, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (tm.runUntil(done, 10'000)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

TEST(LineCarrier, ComCarrierFollowsConnectCloseAndReset) {
    ScratchDir dir;
    writeFile(dir / "send", Bytes{'B', 'Y', 'E'});
    for (const char* scenario : {"close", "reset"}) {
        SCOPED_TRACE(scenario);
        PeerServer server({scenario, (dir / "send")});
        TestMachine::Options options;
        options.scriptedCom1 = false;
        TestMachine tm(options);
        std::ostringstream err;
        tm.machine().attachLine(
            1, makeNetworkLine(NetworkAddress{"127.0.0.1", server.port(), Transport::Raw}, err));
        UartDriver driver(tm.platform().cpu, tm.platform().dos);
        int16_t status = -1;
        driver.comOpen(1, 1024, 1024, status);
        ASSERT_EQ(status, 0);
        driver.comSetBaud(38400);
        driver.comSetFraming(kParityNone, 8, 1);

        ASSERT_TRUE(runFor(tm, [&] { return driver.comCarrier() != 0; }));
        // The reset scenario waits for a byte before it resets.
        driver.comSend("!");
        Text received;
        ASSERT_TRUE(runFor(tm, [&] {
            received += takenByte(driver);
            return driver.comCarrier() == 0;
        }));
        // Carrier went only after the last byte had been taken.
        EXPECT_EQ(received, "BYE");
        EXPECT_EQ(err.str(), "");
        driver.comClose();
        server.finish();
    }
}

}  // namespace
}  // namespace kestrel
