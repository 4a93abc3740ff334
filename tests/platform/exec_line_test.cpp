// The exec:COMMAND line with real child processes: data both ways through
// the pipes, carrier while the program runs, its exit reaped, and the
// program ended and reaped when the line closes.

#include "platform/line/device/exec_line.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/pc/frontend.h"
#include "serial/uart_driver.h"
#include "support/test_machine.h"

namespace kestrel {
namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<ExecLine> start(const std::string& command) {
    std::string err;
    auto line = ExecLine::start(command, err);
    EXPECT_TRUE(line) << err;
    return line;
}

// Services the line and waits on its descriptors, as an idle machine does,
// until `done` or a generous bound of real time (a hang guard, not a speed
// requirement).
bool pumpUntil(ExecLine& line, const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        line.service();
        std::vector<pollfd> fds;
        line.addPollFds(fds);
        Frontend::waitForDescriptors(fds, 5000);
    }
    return true;
}

std::string drain(ExecLine& line) {
    std::string got;
    uint8_t buffer[512];
    for (std::size_t n = line.read(buffer, sizeof buffer); n > 0;
         n = line.read(buffer, sizeof buffer)) {
        got.append(buffer, buffer + n);
    }
    return got;
}

bool processGone(pid_t pid) {
    // Reaped: not even a zombie is left to signal.
    return kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(ExecLineTest, CatEchoesEveryByteEvenWhenThePipesFillUp) {
    auto line = start("cat");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->status(), (ModemStatus{true, true, true, false}));

    std::mt19937 random(7);
    std::string data(300000, '\0');  // several times what a pipe holds
    for (char& c : data) c = static_cast<char>(random());
    std::string got;
    std::size_t sent = 0;
    ASSERT_TRUE(pumpUntil(*line, [&] {
        if (sent < data.size()) {
            const std::size_t n = std::min<std::size_t>(4096, data.size() - sent);
            line->write(reinterpret_cast<const uint8_t*>(data.data() + sent), n);
            sent += n;
        }
        got += drain(*line);
        return got.size() >= data.size();
    }));
    EXPECT_TRUE(got == data);
    EXPECT_TRUE(line->running());
}

TEST(ExecLineTest, OutputWrittenBeforeExitIsStillReadAndCarrierDropsBehindIt) {
    auto line = start("printf 'CONNECT\\000\\377\\r\\n'; exit 3");
    ASSERT_TRUE(line);
    const pid_t pid = line->pid();
    ASSERT_TRUE(pumpUntil(*line, [&] { return !line->running(); }));
    EXPECT_EQ(line->exitStatus(), 3);
    EXPECT_TRUE(processGone(pid));
    EXPECT_TRUE(line->status().dcd);  // its output is still waiting

    EXPECT_EQ(drain(*line), std::string("CONNECT\0\377\r\n", 11));
    EXPECT_EQ(line->status(), (ModemStatus{false, false, false, false}));
}

TEST(ExecLineTest, BytesSentAfterTheProgramEndedAreDroppedWithoutSigpipe) {
    // This test binary keeps SIGPIPE's default action: a write into the
    // closed pipe that raised it would end the whole run.
    auto line = start("exec 0<&-; exit 0");
    ASSERT_TRUE(line);
    ASSERT_TRUE(pumpUntil(*line, [&] { return !line->running(); }));
    const std::string data(100000, 'x');
    line->write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    line->service();
    EXPECT_EQ(line->queuedOutput(), 0u);
    EXPECT_EQ(drain(*line), "");
}

bool watchesOutput(ExecLine& line) {
    std::vector<pollfd> fds;
    line.addPollFds(fds);
    for (const pollfd& p : fds) {
        if ((p.events & POLLIN) != 0) return true;
    }
    return false;
}

TEST(ExecLineTest, BufferedOutputIsNotWatchedAndLaterOutputStillWakes) {
    // The UART takes a byte at a time. While bytes wait in the line's own
    // buffer the pipe (ready for the whole burst) must not be watched, or
    // no idle wait could sleep; once the buffer is empty it must be, or
    // what the program writes after a pause would not wake the machine.
    auto line = start("seq 1 3000; sleep 0.3; echo late");
    ASSERT_TRUE(line);
    std::string want;
    for (int i = 1; i <= 3000; ++i) want += std::to_string(i) + "\n";
    want += "late\n";
    ASSERT_GT(want.size(), ExecLine::kReceiveChunk);

    std::string got;
    bool watchedWhileBuffered = false;
    bool unwatchedWhileEmpty = false;
    ASSERT_TRUE(pumpUntil(*line, [&] {
        uint8_t byte = 0;
        while (line->read(&byte, 1) == 1) {
            got += static_cast<char>(byte);
            if (line->buffered() > 0 && watchesOutput(*line)) watchedWhileBuffered = true;
        }
        // Drained while the program is still there: its next output must
        // be waited for.
        if (got.size() < want.size() && !watchesOutput(*line)) unwatchedWhileEmpty = true;
        return got.size() >= want.size();
    }));
    EXPECT_TRUE(got == want) << got.size() << " of " << want.size() << " bytes";
    EXPECT_FALSE(watchedWhileBuffered);
    EXPECT_FALSE(unwatchedWhileEmpty);
}

TEST(ExecLineTest, OutputForAProgramThatStopsReadingIsBounded) {
    auto line = start("exec sleep 60");
    ASSERT_TRUE(line);
    const std::string chunk(16384, 'x');
    for (int i = 0; i < 64; ++i) {  // 1 MB, more than the pipe and the queue hold
        line->write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
        line->service();
    }
    EXPECT_GT(line->queuedOutput(), 0u);
    EXPECT_LE(line->queuedOutput(), ExecLine::kMaxQueuedOutput);
    EXPECT_TRUE(line->running());
}

struct CloseCase {
    const char* name;
    const char* command;
};

class ExecLineCloseTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ExecLineCloseTest, ClosingTheLineEndsAndReapsTheProgram) {
    auto line = start(GetParam().command);
    ASSERT_TRUE(line);
    const pid_t pid = line->pid();
    std::string got;
    ASSERT_TRUE(pumpUntil(*line, [&] {
        got += drain(*line);
        return got.find("ready") != std::string::npos;
    }));
    EXPECT_TRUE(line->running());
    line.reset();
    EXPECT_TRUE(processGone(pid));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ExecLineCloseTest,
    ::testing::Values(CloseCase{"Sleeping", "echo ready; exec sleep 60"},
                      // Ignores SIGTERM, and so does the sleep it starts.
                      CloseCase{"DeafToTerm", "trap '' TERM; echo ready; sleep 60; echo late"},
                      CloseCase{"Pipeline", "echo ready; sleep 60 | cat"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(ExecLineTest, AnEmptyCommandIsRefused) {
    std::string err;
    EXPECT_FALSE(makeExecLine("", err));
    EXPECT_EQ(err, "kestrel: exec:: no command given");
}

TEST(ExecLineTest, ThroughTheUartAndTheDriverBytesGoBothWays) {
    TestMachine::Options options;
    options.scriptedCom1 = false;
    TestMachine tm(options);
    std::string err;
    tm.machine().attachLine(1, makeExecLine("printf 'READY\\r'; cat", err));
    ASSERT_TRUE(tm.machine().line(1)) << err;
    UartDriver driver(tm.platform().cpu, tm.platform().dos);
    int16_t status = -1;
    driver.comOpen(1, 1024, 1024, status);
    ASSERT_EQ(status, kComOpened);
    driver.comSetBaud(38400);
    EXPECT_EQ(driver.comCarrier(), -1);

    // The child answers in real time while the virtual clock runs on, so
    // the bound is one of real time.
    auto receive = [&](std::size_t count) {
        std::string got;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        tm.runUntil(
            [&] {
                while (const std::optional<uint8_t> b = driver.comReadByte())
                    got += static_cast<char>(*b);
                return got.size() >= count || Clock::now() > deadline;
            },
            INT64_MAX / 4);
        return got;
    };
    EXPECT_EQ(receive(6), "READY\r");
    driver.comSend("ATDT 555\r");
    EXPECT_EQ(receive(9), "ATDT 555\r");
    driver.comClose();
}

}  // namespace
}  // namespace kestrel
