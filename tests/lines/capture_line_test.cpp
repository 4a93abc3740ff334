// --capture=FILE: what the UART takes from a line is appended to the file,
// exactly and only the data bytes, and everything else passes through.

#include "platform/line/device/capture_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include "line_test_support.h"
#include "platform/host/host_clock.h"
#include "platform/line/network/network_line.h"
#include "support/scripted_line.h"

namespace kestrel {
namespace {

using namespace linetest;

// Reads `line` the way the UART does, one byte at a time.
Bytes readByBytes(SerialLine& line) {
    Bytes out;
    uint8_t byte = 0;
    while (line.read(&byte, 1) == 1) out.push_back(byte);
    return out;
}

TEST(CaptureLine, AppendsEveryByteTakenAndPassesTheRestThrough) {
    ScratchDir dir;
    writeFile(dir / "session", Bytes{'o', 'l', 'd'});
    VirtualHostClock clock(0);
    auto scripted = std::make_unique<ScriptedLine>(clock);
    ScriptedLine& inner = *scripted;
    std::ostringstream err;
    {
        auto line = makeCaptureLine(std::move(scripted), (dir / "session"), err);
        const Text stream("\x93\x05HELLO\x00\xff\r", 10);
        inner.queueReceive(stream);
        EXPECT_EQ(readByBytes(*line), Bytes(stream.begin(), stream.end()));

        // Sending, control lines, settings and status are the inner line's;
        // none of it is recorded.
        line->write(reinterpret_cast<const uint8_t*>("ATZ\r"), 4);
        line->setControl(true, false);
        line->configure(LineSettings{1200, 7, 'E', 1});
        inner.setCarrier(false);
        EXPECT_EQ(inner.sent(), "ATZ\r");
        EXPECT_TRUE(inner.dtr());
        EXPECT_FALSE(inner.rts());
        EXPECT_EQ(inner.settings(), (LineSettings{1200, 7, 'E', 1}));
        EXPECT_FALSE(line->status().dcd);
    }
    const Bytes expected{'o', 'l', 'd', 0x93, 0x05, 'H', 'E', 'L', 'L', 'O', 0x00, 0xFF, '\r'};
    EXPECT_EQ(readFile(dir / "session"), expected);
    EXPECT_EQ(err.str(), "");
}

TEST(CaptureLine, WritesAsItGoesNotOnlyAtTheEnd) {
    ScratchDir dir;
    VirtualHostClock clock(0);
    auto scripted = std::make_unique<ScriptedLine>(clock);
    ScriptedLine& inner = *scripted;
    std::ostringstream err;
    auto line = makeCaptureLine(std::move(scripted), (dir / "session"), err);

    // A full buffer goes out at once.
    const Bytes big = randomBytes(CaptureLine::kFlushSize, 5);
    inner.queueReceive(Text(big.begin(), big.end()));
    readByBytes(*line);
    EXPECT_EQ(readFile(dir / "session"), big);

    // A few bytes go out within the flush delay, and the line asks to be
    // serviced by then.
    inner.queueReceive("READY.");
    readByBytes(*line);
    const int64_t wait_us = line->nextDeadline_us();
    EXPECT_GE(wait_us, 0);
    EXPECT_LE(wait_us, std::chrono::microseconds(CaptureLine::kFlushDelay).count());
    EXPECT_TRUE(pumpUntil(
        *line, [&] { return readFile(dir / "session").size() == big.size() + 6; },
        std::chrono::seconds(5)));
    EXPECT_EQ(line->nextDeadline_us(), -1);
}

TEST(CaptureLine, RecordsTelnetDataWithoutTheCommands) {
    ScratchDir dir;
    // IAC WILL ECHO, data with an escaped 0xFF, IAC NOP, more data.
    writeFile(dir / "send", Bytes{0xFF, 0xFB, 0x01, 'H', 'I', 0xFF, 0xFF, 0xFF, 0xF1, '!'});
    PeerServer server({"close", (dir / "send")});
    std::ostringstream err;
    {
        auto line = makeCaptureLine(
            makeNetworkLine(NetworkAddress{"127.0.0.1", server.port(), Transport::Telnet}, err),
            (dir / "session"), err);
        Bytes received;
        ASSERT_TRUE(pumpUntil(*line, [&] {
            drain(*line, received);
            return received.size() == 4;
        }));
    }
    EXPECT_EQ(readFile(dir / "session"), (Bytes{'H', 'I', 0xFF, '!'}));
    EXPECT_EQ(err.str(), "");
    server.finish();
}

TEST(CaptureLine, AFileThatCannotBeOpenedLeavesTheLineWorking) {
    ScratchDir dir;
    VirtualHostClock clock(0);
    auto scripted = std::make_unique<ScriptedLine>(clock);
    SerialLine* inner = scripted.get();
    std::ostringstream err;
    const std::string path = (dir.path() / "no-such-dir" / "session").string();
    auto line = makeCaptureLine(std::move(scripted), path, err);
    EXPECT_EQ(line.get(), inner);
    EXPECT_EQ(err.str(),
              "kestrel: --capture=" + path + ": cannot open (No such file or directory)\n");
}

}  // namespace
}  // namespace kestrel
