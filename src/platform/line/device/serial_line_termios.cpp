#include "platform/line/device/serial_line_termios.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "platform/host/unique_fd.h"

namespace kestrel {

namespace {

// The speeds termios offers between 300 and 115200.
struct TermiosSpeed {
    int32_t speed_bps;
    speed_t code;
};

constexpr std::array<TermiosSpeed, 11> kTermiosSpeeds{{
    {300, B300},
    {600, B600},
    {1200, B1200},
    {1800, B1800},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
}};

const TermiosSpeed& nearestSpeed(int32_t speed_bps) {
    const TermiosSpeed* best = &kTermiosSpeeds.front();
    for (const TermiosSpeed& s : kTermiosSpeeds) {
        if (std::abs(s.speed_bps - speed_bps) < std::abs(best->speed_bps - speed_bps)) best = &s;
    }
    return *best;
}

tcflag_t sizeFlag(uint8_t dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

// With CMSPAR the parity bit is constant, and PARODD then selects mark instead of space. Any other
// letter means no parity.
tcflag_t parityFlags(char parity) {
    switch (parity) {
        case 'O':
            return PARENB | PARODD;
        case 'E':
            return PARENB;
        case 'M':
            return PARENB | CMSPAR | PARODD;
        case 'S':
            return PARENB | CMSPAR;
        default:
            return 0;
    }
}

// Errors after which the same bytes can be offered again later, so flushOutput() keeps its queue.
bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

std::string failure(const std::string& path, const std::string& what) {
    return "kestrel: serial:" + path + ": " + what;
}

}  // namespace

std::optional<SerialDeviceAddress> parseSerialDeviceAddress(std::string_view text,
                                                            std::string& error) {
    SerialDeviceAddress address;
    // The last comma splits off the option, so a path may hold a comma only if an option follows:
    // "/dev/a,b" fails with unknown option "b", while "/dev/a,b,carrier=on" gives the path
    // "/dev/a,b".
    const std::size_t comma = text.rfind(',');
    if (comma != std::string_view::npos) {
        const std::string_view option = text.substr(comma + 1);
        if (option != "carrier=on") {
            error = "kestrel: serial:" + std::string(text) + ": unknown option \"" +
                    std::string(option) + "\" (serial:PATH or serial:PATH,carrier=on)";
            return std::nullopt;
        }
        address.forceCarrier = true;
        text = text.substr(0, comma);
    }
    if (text.empty()) {
        error = "kestrel: serial: needs a device, for example serial:/dev/ttyUSB0";
        return std::nullopt;
    }
    address.path = std::string(text);
    return address;
}

int32_t SerialDeviceLine::nearestDeviceSpeed(int32_t speed_bps) {
    return nearestSpeed(speed_bps).speed_bps;
}

std::unique_ptr<SerialDeviceLine> SerialDeviceLine::open(const SerialDeviceAddress& address,
                                                         std::string& error) {
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps the
    // open from waiting for carrier.
    UniqueFd fd(::open(address.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd && errno == EBUSY) {
        // TIOCEXCL of another program.
        error = failure(address.path, "in use by another program");
        return nullptr;
    }
    if (!fd) {
        error = failure(address.path, std::string("cannot open (") + std::strerror(errno) + ")");
        return nullptr;
    }
    // This fails for anything that is not a terminal, which rejects ordinary files before they are
    // locked. It also supplies the settings that are modified below.
    termios tio{};
    if (tcgetattr(fd.get(), &tio) != 0) {
        error = failure(address.path,
                        std::string("not a serial device (") + std::strerror(errno) + ")");
        return nullptr;
    }
    // The lock comes first and || stops at a failure, so TIOCEXCL is set only by the holder of the
    // lock. EWOULDBLOCK is flock's answer when another holder exists.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ioctl(fd.get(), TIOCEXCL) != 0) {
        error = failure(address.path, errno == EWOULDBLOCK ? "in use by another program"
                                                           : std::string("cannot take it (") +
                                                                 std::strerror(errno) + ")");
        return nullptr;
    }
    cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | HUPCL);
    tio.c_cflag |= CLOCAL | CREAD;
    // With both at 0 a read returns at once even when nothing waits, so a result of 0 does not
    // mean end of file here.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd.get(), TCSANOW, &tio) != 0) {
        error = failure(address.path,
                        std::string("cannot set raw mode (") + std::strerror(errno) + ")");
        return nullptr;
    }
    auto line = std::unique_ptr<SerialDeviceLine>(
        new SerialDeviceLine(std::move(fd), address.forceCarrier));
    // Gives the device a defined speed and framing before the first configure() from outside.
    line->configure(LineSettings{});
    return line;
}

SerialDeviceLine::SerialDeviceLine(UniqueFd fd, bool forceCarrier)
    : fd_(std::move(fd)), forceCarrier_(forceCarrier) {
    // Finds out whether the device has modem lines before setControl() or status() depends on it.
    readStatus();
}

SerialDeviceLine::~SerialDeviceLine() {
    // Hand over what the device takes now; never wait for a device that
    // does not drain.
    flushOutput();
}

void applyLineSettings(termios& tio, const LineSettings& settings) {
    const TermiosSpeed& speed = nearestSpeed(settings.speed_bps());
    cfsetispeed(&tio, speed.code);
    cfsetospeed(&tio, speed.code);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    tio.c_cflag |= sizeFlag(settings.dataBits) | parityFlags(settings.parity);
    if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
}

void SerialDeviceLine::configure(const LineSettings& settings) {
    termios tio{};
    if (gone_ || tcgetattr(fd_.get(), &tio) != 0) return;
    applyLineSettings(tio, settings);
    if (tcsetattr(fd_.get(), TCSANOW, &tio) == 0)
        deviceSpeed_bps_ = nearestDeviceSpeed(settings.speed_bps());
}

void SerialDeviceLine::setControl(bool dtr, bool rts) {
    // Each line lands in exactly one mask: DTR on with RTS off sets TIOCM_DTR and clears
    // TIOCM_RTS. TIOCMBIS and TIOCMBIC leave the other modem bits alone.
    if (!hasModemLines_) return;
    int on = 0;
    int off = 0;
    (dtr ? on : off) |= TIOCM_DTR;
    (rts ? on : off) |= TIOCM_RTS;
    if (on != 0) ioctl(fd_.get(), TIOCMBIS, &on);
    if (off != 0) ioctl(fd_.get(), TIOCMBIC, &off);
}

void SerialDeviceLine::readStatus() {
    int bits = 0;
    // An error other than EIO means there are no modem lines, and that is remembered too. The
    // query is still made on each call, so a later hang-up is noticed.
    if (!gone_ && ioctl(fd_.get(), TIOCMGET, &bits) != 0) {
        if (errno == EIO) {
            // Hung up: an unplugged adapter, a pseudo-terminal whose other
            // end closed. Every poll would report it from now on, so the
            // device is given up.
            gone_ = true;
        } else {
            hasModemLines_ = false;
        }
    }
    if (gone_) {
        status_ = ModemStatus{};
    } else if (!hasModemLines_) {
        status_ = ModemStatus{.dcd = true, .cts = true, .dsr = true, .ri = false};
    } else {
        status_.dcd = forceCarrier_ || (bits & TIOCM_CAR) != 0;
        status_.cts = (bits & TIOCM_CTS) != 0;
        status_.dsr = (bits & TIOCM_DSR) != 0;
        status_.ri = (bits & TIOCM_RNG) != 0;
    }
}

void SerialDeviceLine::service() {
    // The modem lines are read here, not in status(): the UART asks for them
    // at every delivery point, the machine services lines far less often.
    readStatus();
    flushOutput();
    // Refilling is allowed only when the buffer is empty, because fillReceive() writes from the
    // start of rx_ and would overwrite bytes not yet taken.
    if (rxBegin_ == rxEnd_ && !gone_) fillReceive();
}

void SerialDeviceLine::fillReceive() {
    const ssize_t n = ::read(fd_.get(), rx_.data(), rx_.size());
    if (n > 0) {
        rxBegin_ = 0;
        rxEnd_ = static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EIO) {
        gone_ = true;
        status_ = ModemStatus{};
    }
    // 0 or EAGAIN: nothing waits (a hung-up device also reads as 0; the
    // next status reading finds it out).
}

std::size_t SerialDeviceLine::read(uint8_t* buffer, std::size_t max) {
    if (rxBegin_ == rxEnd_ && !gone_) fillReceive();
    // One call returns at most what is buffered: with 1024 bytes waiting and a max of 2000 it
    // gives 1024, and the rest comes with the next call.
    const std::size_t n = std::min(max, rxEnd_ - rxBegin_);
    std::memcpy(buffer, rx_.data() + rxBegin_, n);
    rxBegin_ += n;
    return n;
}

void SerialDeviceLine::write(const uint8_t* data, std::size_t count) {
    if (count == 0 || gone_) return;
    txQueue_.insert(txQueue_.end(), data, data + count);
    flushOutput();
}

// Sends from txSent_ onward instead of erasing the front after each write. If 10 bytes are queued
// and the device takes 6, txSent_ becomes 6 and the next attempt offers the last 4. A full device
// ends the loop with the queue intact, for service() or the next write() to resume.
void SerialDeviceLine::flushOutput() {
    while (pendingOutput() > 0) {
        const ssize_t n = ::write(fd_.get(), txQueue_.data() + txSent_, pendingOutput());
        if (n > 0) {
            txSent_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && wouldBlock(errno)) break;
        // The device is gone for writing (unplugged, the pty's far end
        // closed): what was queued cannot be delivered.
        txQueue_.clear();
        txSent_ = 0;
        break;
    }
    // Storage is reclaimed only once everything has been sent; resetting both together keeps
    // pendingOutput() from going below zero.
    if (txSent_ == txQueue_.size()) {
        txQueue_.clear();
        txSent_ = 0;
    }
}

void SerialDeviceLine::addPollFds(std::vector<pollfd>& fds) {
    if (gone_) return;
    short events = 0;
    // Input is watched only while the buffer is empty; otherwise data left in the kernel would end
    // every wait at once.
    if (rxBegin_ == rxEnd_) events |= POLLIN;
    if (pendingOutput() > 0) events |= POLLOUT;
    if (events != 0) fds.push_back({fd_.get(), events, 0});
}

std::unique_ptr<SerialLine> makeSerialDeviceLine(const std::string& path, std::ostream& err) {
    std::string error;
    const auto address = parseSerialDeviceAddress(path, error);
    std::unique_ptr<SerialLine> line;
    if (address) line = SerialDeviceLine::open(*address, error);
    // Both the parser and open() leave their message in error when they give nothing, so one print
    // covers either failure.
    if (!line) err << error << '\n' << std::flush;
    return line;
}

}  // namespace kestrel
