// The file:PATH and loopback lines, alone and behind the emulated UART with
// the real serial driver on the virtual clock.

#include "platform/line/device/file_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/line/device/loopback_line.h"
#include "serial/uart_driver.h"
#include "support/scratch_dir.h"
#include "support/test_machine.h"

namespace kestrel {
namespace {

std::string randomBytes(std::size_t count) {
    std::mt19937 random(1234);
    std::string out(count, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

std::string readAll(SerialLine& line, std::size_t chunk) {
    std::string got;
    std::vector<uint8_t> buffer(chunk);
    for (std::size_t n = line.read(buffer.data(), chunk); n > 0;
         n = line.read(buffer.data(), chunk)) {
        got.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return got;
}

TEST(FileLineTest, HandsOutTheWholeFileInOrderWhateverTheReadSize) {
    ScratchDir dir;
    // Longer than the read-ahead block, and not a multiple of it.
    const std::string data = randomBytes(3 * FileLine::kReadAhead_bytes + 123);
    ScratchDir::write(dir / "capture.seq", data);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{10000}}) {
        std::string err;
        auto line = makeFileLine(dir / "capture.seq", err);
        ASSERT_TRUE(line) << err;
        line->setControl(true, true);
        EXPECT_EQ(readAll(*line, chunk), data) << chunk;
    }
}

TEST(FileLineTest, StartsOnDtrAndCarrierDropsWhenAskedForMoreAfterTheLastByte) {
    ScratchDir dir;
    ScratchDir::write(dir / "two.seq", "AB");
    std::string err;
    auto line = makeFileLine(dir / "two.seq", err);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->status(), (ModemStatus{true, true, true, false}));
    uint8_t byte = 0;
    // Nothing until the program has opened the port; carrier stays.
    line->setControl(false, true);
    EXPECT_EQ(line->read(&byte, 1), 0u);
    EXPECT_TRUE(line->status().dcd);
    line->setControl(true, true);
    const uint8_t sent[] = {'x', 'y'};
    line->write(sent, sizeof sent);
    ASSERT_EQ(line->read(&byte, 1), 1u);
    EXPECT_EQ(byte, 'A');
    ASSERT_EQ(line->read(&byte, 1), 1u);
    EXPECT_EQ(byte, 'B');  // not the bytes written
    // 'B' is still on its way into the receiver: carrier stays behind it.
    EXPECT_TRUE(line->status().dcd);
    EXPECT_EQ(line->read(&byte, 1), 0u);
    EXPECT_EQ(line->status(), (ModemStatus{false, false, false, false}));
    EXPECT_EQ(line->read(&byte, 1), 0u);
}

TEST(FileLineTest, AnEmptyFileHasNoCarrierAndMissingOrDirectoryPathsAreRefused) {
    ScratchDir dir;
    ScratchDir::write(dir / "empty.seq", "");
    std::string err;
    auto empty = makeFileLine(dir / "empty.seq", err);
    ASSERT_TRUE(empty);
    empty->setControl(true, true);
    uint8_t byte = 0;
    EXPECT_EQ(empty->read(&byte, 1), 0u);
    EXPECT_FALSE(empty->status().dcd);

    for (const std::string& path : {dir / "missing.seq", dir.path().string()}) {
        err.clear();
        EXPECT_FALSE(makeFileLine(path, err)) << path;
        EXPECT_EQ(err.rfind("kestrel: file:" + path + ": ", 0), 0u) << err;
    }
}

// The real driver on COM1, as the program opens it: at once, or after
// `openAfter_us` of the machine running with the port closed.
class DriverOnLine {
  public:
    explicit DriverOnLine(std::unique_ptr<SerialLine> line, int64_t openAfter_us = 0)
        : tm_(options()) {
        tm_.machine().attachLine(1, std::move(line));
        if (openAfter_us > 0) tm_.advance_us(openAfter_us);
        int16_t status = -1;
        driver_.comOpen(1, 1024, 1024, status);
        EXPECT_EQ(status, kComOpened);
        driver_.comSetBaud(2400);
        driver_.comSetFraming(kParityNone, 8, 1);
    }
    TestMachine& tm() { return tm_; }
    UartDriver& driver() { return driver_; }

    // Reads until `count` bytes came or `limit_us` passed, noting when each
    // byte reached the program.
    std::string receive(std::size_t count, int64_t limit_us) {
        std::string got;
        tm_.runUntil(
            [&] {
                while (const std::optional<uint8_t> b = driver_.comReadByte()) {
                    got += static_cast<char>(*b);
                    arrivals_us.push_back(tm_.now_us());
                }
                return got.size() >= count;
            },
            limit_us);
        return got;
    }
    std::vector<int64_t> arrivals_us;

  private:
    static TestMachine::Options options() {
        TestMachine::Options o;
        o.scriptedCom1 = false;
        return o;
    }
    TestMachine tm_;
    UartDriver driver_{tm_.platform().cpu, tm_.platform().dos};
};

std::vector<std::string> samplePaths() {
    std::vector<std::string> paths;
    for (const auto& entry :
         std::filesystem::directory_iterator(KESTREL_TEST_SOURCE_DIR "/tests/data/petscii")) {
        if (entry.path().extension() == ".seq") paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

class FileLineSampleTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FileLineSampleTest, PlaysIntactAtTenBitsPerByteAt2400Bps) {
    const std::string expected = ScratchDir::read(GetParam());
    ASSERT_GT(expected.size(), 100u);
    std::string err;
    DriverOnLine port(makeFileLine(GetParam(), err));
    ASSERT_TRUE(port.tm().machine().line(1)) << err;
    EXPECT_EQ(port.driver().comCarrier(), -1);

    // Twice the time the stream needs at 2400 bit/s.
    const int64_t limit_us = static_cast<int64_t>(expected.size()) * 2 * 4167;
    EXPECT_EQ(port.receive(expected.size() + 1, limit_us), expected);

    const double seconds =
        static_cast<double>(port.arrivals_us.back() - port.arrivals_us.front()) / 1e6;
    const double bitsPerByte = seconds * 2400 / static_cast<double>(expected.size() - 1);
    EXPECT_NEAR(bitsPerByte, 10.0, 0.01);
    EXPECT_EQ(port.driver().comCarrier(), 0);  // the recording has ended
}

INSTANTIATE_TEST_SUITE_P(
    Samples, FileLineSampleTest, ::testing::ValuesIn(samplePaths()), [](const auto& tested) {
        return std::filesystem::path(tested.param).stem().string().replace(6, 1, "_");
    });

TEST(FileLineTest, ALongRecordingOverflowsTheRingOnlyWhenTheProgramStopsReading) {
    ScratchDir dir;
    const std::string data = randomBytes(1500);
    ScratchDir::write(dir / "long.seq", data);
    std::string err;
    DriverOnLine port(makeFileLine(dir / "long.seq", err));
    // Nobody reads for longer than the whole stream takes.
    port.tm().advance_us(1600 * 4167);
    EXPECT_EQ(port.driver().comReceiveCount(), 1024);
    EXPECT_EQ(port.receive(2000, 1000000), data.substr(0, 1024));
}

// A program that takes its time to open the port (a loaded host) still
// gets the recording from its first byte: the UART does not run through
// it unread meanwhile.
TEST(FileLineTest, APortOpenedLateGetsTheWholeRecording) {
    ScratchDir dir;
    ScratchDir::write(dir / "ready.seq", "\x93\x05READY.\r");
    std::string err;
    // Long enough for the whole stream at 2400 bit/s, twice over.
    DriverOnLine port(makeFileLine(dir / "ready.seq", err), 20 * 4167);
    EXPECT_EQ(port.receive(10, 1000000), "\x93\x05READY.\r");
}

TEST(LoopbackLineTest, WhatIsSentComesBackThroughTheUart) {
    DriverOnLine port(makeLoopbackLine());
    EXPECT_EQ(port.driver().comCarrier(), -1);
    const int64_t start_us = port.tm().now_us();
    port.driver().comSend("ATZ\r");
    EXPECT_EQ(port.receive(4, 1000000), "ATZ\r");
    // Out through the transmitter and in through the receiver: two
    // character times for the first byte, one for each after it.
    ASSERT_EQ(port.arrivals_us.size(), 4u);
    EXPECT_EQ(port.arrivals_us.front() - start_us, 2 * 4167);
    EXPECT_EQ(port.arrivals_us.back() - start_us, 5 * 4167);
}

}  // namespace
}  // namespace kestrel
