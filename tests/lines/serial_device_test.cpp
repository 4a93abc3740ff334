// serial: lines against socat pseudo-terminal pairs: the termios settings
// the UART's rate and framing give (read back with stty, as a user would),
// bytes both ways, carrier on a device without modem lines, the devices
// that cannot be used, and the real program refusing full speed there.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "line_test_support.h"
#include "platform/line/device/serial_line_termios.h"
#include "run_binary.h"
#include "support/screen_dump_reader.h"

namespace kestrel {
namespace {

using namespace linetest;

// socat joining two pseudo-terminals, DIR/a and DIR/b; what one side sends
// the other receives.
class PtyPair {
  public:
    explicit PtyPair(const ScratchDir& dir) : a_((dir / "a")), b_((dir / "b")) {
        pid_ = fork();
        if (pid_ == 0) {
            const std::string left = "pty,raw,echo=0,link=" + a_;
            const std::string right = "pty,raw,echo=0,link=" + b_;
            execlp("socat", "socat", left.c_str(), right.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline &&
               !(std::filesystem::exists(a_) && std::filesystem::exists(b_))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~PtyPair() {
        if (far_ >= 0) close(far_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return std::filesystem::exists(a_) && std::filesystem::exists(b_); }
    const std::string& near() const { return a_; }
    // The other end, raw and non-blocking.
    int far() {
        if (far_ < 0) {
            far_ = open(b_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            termios tio{};
            tcgetattr(far_, &tio);
            cfmakeraw(&tio);
            tcsetattr(far_, TCSANOW, &tio);
        }
        return far_;
    }
    void stopSocat() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    std::string a_;
    std::string b_;
    pid_t pid_ = -1;
    int far_ = -1;
};

std::string stty(const std::string& path) {
    const std::string command = "stty -F '" + path + "' -a 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    return " " + out + " ";
}

bool hasWord(const std::string& text, const std::string& word) {
    for (const char* sep : {" ", "\n", ";"}) {
        for (const char* end : {" ", "\n", ";"}) {
            if (text.find(sep + word + end) != std::string::npos) return true;
        }
    }
    return false;
}

std::unique_ptr<SerialDeviceLine> openLine(const std::string& path) {
    std::string error;
    auto line = SerialDeviceLine::open(SerialDeviceAddress{path, false}, error);
    EXPECT_TRUE(line) << error;
    return line;
}

// Sends `bytes` from the line to the far end and back again.
void exchange(SerialDeviceLine& line, int far, const Bytes& bytes) {
    line.write(bytes.data(), bytes.size());
    Bytes atFar;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (atFar.size() < bytes.size() && std::chrono::steady_clock::now() < deadline) {
        line.service();
        uint8_t buffer[512];
        const ssize_t n = read(far, buffer, sizeof buffer);
        if (n > 0) atFar.insert(atFar.end(), buffer, buffer + n);
        pollfd p{far, POLLIN, 0};
        poll(&p, 1, 5);
    }
    EXPECT_TRUE(atFar == bytes) << "far end got " << atFar.size() << " of " << bytes.size();

    std::size_t written = 0;
    Bytes atLine;
    while ((atLine.size() < bytes.size()) && std::chrono::steady_clock::now() < deadline) {
        if (written < bytes.size()) {
            const ssize_t n = write(far, bytes.data() + written, bytes.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
        }
        line.service();
        drain(line, atLine);
        std::vector<pollfd> fds;
        line.addPollFds(fds);
        poll(fds.data(), fds.size(), 5);
    }
    EXPECT_TRUE(atLine == bytes) << "line got " << atLine.size() << " of " << bytes.size();
}

struct FramingCase {
    LineSettings settings;
    speed_t speed;
    tcflag_t framing;  // CSIZE, PARENB, PARODD, CMSPAR and CSTOPB as expected
};

// Pseudo-terminals keep only the speed, so the framing bits are checked on
// the termios record the device is given.
TEST(SerialDevice, FramingSetsTheTermiosBitsAndLeavesTheRest) {
    constexpr tcflag_t kFramingBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    const std::vector<FramingCase> cases{
        {{48, 8, 'N', 1}, B2400, CS8},
        {{48, 7, 'E', 1}, B2400, CS7 | PARENB},
        {{384, 7, 'O', 2}, B300, CS7 | PARENB | PARODD | CSTOPB},
        {{3, 8, 'M', 1}, B38400, CS8 | PARENB | PARODD | CMSPAR},
        {{2, 6, 'S', 1}, B57600, CS6 | PARENB | CMSPAR},
        {{1, 5, 'N', 2}, B115200, CS5 | CSTOPB},
        // Divisors without a termios speed take the nearest: 16457 bit/s,
        // 1047 bit/s, and below the range (1 bit/s for 65535, and for 0,
        // which counts as 65536).
        {{7, 8, 'N', 1}, B19200, CS8},
        {{110, 8, 'N', 1}, B1200, CS8},
        {{65535, 8, 'N', 1}, B300, CS8},
        {{0, 8, 'N', 1}, B300, CS8},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.settings.divisor);
        termios tio{};
        cfmakeraw(&tio);
        // Whatever the previous settings were must not leak through.
        tio.c_cflag |= CLOCAL | CREAD | PARENB | PARODD | CMSPAR | CSTOPB;
        applyLineSettings(tio, c.settings);
        EXPECT_EQ(cfgetospeed(&tio), c.speed);
        EXPECT_EQ(cfgetispeed(&tio), c.speed);
        EXPECT_EQ(tio.c_cflag & kFramingBits, c.framing);
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
    }
}

TEST(SerialDevice, RateReachesTheDeviceAndBytesPassBothWays) {
    ScratchDir dir;
    PtyPair pty(dir);
    ASSERT_TRUE(pty.ready());
    auto line = openLine(pty.near());
    ASSERT_TRUE(line);

    const std::vector<std::pair<int32_t, const char*>> rates{
        {300, "speed 300 baud"},       {1200, "speed 1200 baud"},
        {2400, "speed 2400 baud"},     {9600, "speed 9600 baud"},
        {38400, "speed 38400 baud"},   {57600, "speed 57600 baud"},
        {115200, "speed 115200 baud"}, {115200 / 7, "speed 19200 baud"},
    };
    for (const auto& [rate, shownRate] : rates) {
        SCOPED_TRACE(shownRate);
        line->configure(
            LineSettings{static_cast<uint16_t>(uart::kDivisorClock_bps / rate), 8, 'N', 1});
        const std::string shown = stty(pty.near());
        EXPECT_TRUE(hasWord(shown, shownRate)) << shown;
        // Raw, no flow control, no translation, carrier not needed.
        for (const char* word : {"-icanon", "-echo", "-isig", "-opost", "-icrnl", "-ixon", "-ixoff",
                                 "-crtscts", "clocal", "-hupcl"}) {
            EXPECT_TRUE(hasWord(shown, word)) << word << " not in " << shown;
        }
        exchange(*line, pty.far(), randomBytes(4096, static_cast<uint32_t>(rate)));
    }
}

TEST(SerialDevice, AStreamLargerThanTheKernelBuffersArrivesIntact) {
    ScratchDir dir;
    PtyPair pty(dir);
    ASSERT_TRUE(pty.ready());
    auto line = openLine(pty.near());
    ASSERT_TRUE(line);
    line->configure(LineSettings{1, 8, 'N', 1});  // 115200 bit/s
    // Written in one go: the device takes part, the rest waits in the queue.
    exchange(*line, pty.far(), randomBytes(200 * 1024, 11));
    EXPECT_EQ(line->pendingOutput(), 0u);
}

TEST(SerialDevice, APseudoTerminalHasNoModemLinesAndReadsAsConnected) {
    ScratchDir dir;
    PtyPair pty(dir);
    ASSERT_TRUE(pty.ready());
    auto line = openLine(pty.near());
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->hasModemLines());
    line->setControl(false, false);  // nothing to drive: ignored
    line->service();
    EXPECT_EQ(line->status(), (ModemStatus{.dcd = true, .cts = true, .dsr = true, .ri = false}));

    // The far end going away is a device that is gone: lines off, and it is
    // no longer waited on (it would report a hang-up to every poll).
    close(pty.far());
    pty.stopSocat();
    for (int i = 0; i < 3; ++i) {
        uint8_t byte = 0;
        line->read(&byte, 1);
        line->service();
    }
    EXPECT_FALSE(line->status().dcd);
    std::vector<pollfd> fds;
    line->addPollFds(fds);
    EXPECT_TRUE(fds.empty());
}

TEST(SerialDevice, DevicesThatCannotBeUsedGiveOneLine) {
    ScratchDir dir;
    PtyPair pty(dir);
    ASSERT_TRUE(pty.ready());
    auto first = openLine(pty.near());
    ASSERT_TRUE(first);
    writeFile(dir / "plain", Bytes{'x'});

    struct Case {
        std::string argument;
        std::string message;
    };
    const std::vector<Case> cases{
        {(dir / "missing"),
         "serial:" + (dir / "missing") + ": cannot open (No such file or directory)"},
        {(dir / "plain"),
         "serial:" + (dir / "plain") + ": not a serial device (Inappropriate ioctl for device)"},
        {pty.near(), "serial:" + pty.near() + ": in use by another program"},
        {"", "serial: needs a device, for example serial:/dev/ttyUSB0"},
        {pty.near() + ",fast", "serial:" + pty.near() +
                                   ",fast: unknown option \"fast\" (serial:PATH or "
                                   "serial:PATH,carrier=on)"},
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        EXPECT_EQ(makeSerialDeviceLine(c.argument, err), nullptr) << c.argument;
        EXPECT_EQ(err.str(), "kestrel: " + c.message + "\n");
    }
}

// The real program with COM1 on a pseudo-terminal, which has a real rate:
// Bfull is refused with a warning, and the program starts at 2400 bit/s,
// on its banner and on the device; a listed rate reaches the device as
// asked, without the warning. The device starts at 300 bit/s, neither of
// them.
TEST(SerialDevice, TheProgramRefusesFullSpeedAndKeeps2400OnTheDevice) {
    struct Case {
        const char* speed;
        const char* banner;
        bool warned;
        const char* deviceRate;
    };
    const Case cases[] = {
        {"Bfull", "2400 baud set, Alt-B to change.", true, "speed 2400 baud"},
        {"B9600", "9600 baud set, Alt-B to change.", false, "speed 9600 baud"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        ScratchDir dir;
        PtyPair pty(dir);
        ASSERT_TRUE(pty.ready());
        ASSERT_EQ(std::system(("stty -F '" + pty.near() + "' 300").c_str()), 0);
        ASSERT_TRUE(hasWord(stty(pty.near()), "speed 300 baud"));
        // The warning follows the banner at once and stays two seconds.
        test::writeFile(dir / "script.txt",
                        "until Hit Alt-Z for help 300\nwait 30\ndump screen.json\n");
        test::RunOptions options;
        options.args = {"--frontend=headless", "--script=" + dir / "script.txt",
                        "--com1=serial:" + pty.near(), c.speed};
        options.workingDirectory = dir.path().string();
        const test::RunResult result = test::runKestrelBinary(options);
        ASSERT_EQ(result.status, 0) << result.err;
        const test::Json screen = test::readJsonFile(dir / "screen.json");
        ASSERT_FALSE(screen.is_discarded());
        std::string rows;
        for (int row = 0; row < 25; ++row) rows += test::dumpRow(screen, row) + "\n";
        EXPECT_NE(rows.find(c.banner), std::string::npos) << rows;
        EXPECT_EQ(rows.find("FULL SPEED NEEDS A NETWORK LINE") != std::string::npos, c.warned)
            << rows;
        const std::string shown = stty(pty.near());
        EXPECT_TRUE(hasWord(shown, c.deviceRate)) << shown;
    }
}

TEST(SerialDevice, AddressTakesAForcedCarrierOption) {
    std::string error;
    EXPECT_EQ(parseSerialDeviceAddress("/dev/ttyUSB0,carrier=on", error),
              (SerialDeviceAddress{"/dev/ttyUSB0", true}));
    EXPECT_EQ(parseSerialDeviceAddress("/dev/ttyS0", error),
              (SerialDeviceAddress{"/dev/ttyS0", false}));
    EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace kestrel
