/*
 * Turns telnet:HOST:PORT and tcp:HOST:PORT texts into a serial line that an emulated UART can use.
 * The factories at the end build a label and a line whose constructor starts connecting at once;
 * after that service() moves the connection on while read() and write() carry the bytes. Carrier
 * is state shared between the methods: status() and service() raise it, and read() or a drop of
 * DTR lets it go. A failed connection is reported once to the error stream and left as a notice
 * that read() hands out ahead of network data.
 */
#include "platform/line/network_line.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ostream>

namespace kestrel {

std::optional<NetworkSpec> parseNetworkSpec(std::string_view spec, std::string& error) {
    NetworkSpec out;
    std::string_view rest;
    if (spec.starts_with("telnet:")) {
        out.telnet = true;
        rest = spec.substr(7);
    } else if (spec.starts_with("tcp:")) {
        rest = spec.substr(4);
    } else {
        error = "expected telnet:HOST:PORT or tcp:HOST:PORT, not \"" + std::string(spec) + "\"";
        return std::nullopt;
    }
    const std::string_view kind = out.telnet ? "telnet" : "tcp";
    const std::string usage =
        "expected " + std::string(kind) + ":HOST:PORT in \"" + std::string(spec) + "\"";

    std::string_view host;
    std::string_view port;
    if (rest.starts_with("[")) {
        // In "[::1]:23" the closing bracket is at index 4, so the host is the 3 characters from
        // index 1 and the port starts at index 6. A missing bracket, or anything but a colon
        // behind it, gives the usage error.
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            error = usage;
            return std::nullopt;
        }
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        // The last colon splits host from port. An unbracketed "::1:23" therefore leaves "::1" as
        // the host, and the colon still in it leads to the message about brackets.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) {
            error = usage;
            return std::nullopt;
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) {
            error = "an IPv6 address needs brackets: " + std::string(kind) + ":[ADDRESS]:PORT";
            return std::nullopt;
        }
    }
    if (host.empty()) {
        error = usage;
        return std::nullopt;
    }

    unsigned value = 0;
    // from_chars accepts neither a sign nor leading blanks, and the end check refuses trailing
    // text such as "23x". The range check comes before the cast to 16 bits: 65536 would otherwise
    // turn into 0.
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || value == 0 ||
        value > 65535) {
        error = "bad port \"" + std::string(port) + "\" in \"" + std::string(spec) + "\" (1-65535)";
        return std::nullopt;
    }
    out.host = std::string(host);
    out.port = static_cast<uint16_t>(value);
    return out;
}

namespace {

// A message as the terminal shows it in its lower/upper-case set: PETSCII
// has the two cases of ASCII the other way round.
std::string asPetscii(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // 'a' (61h) becomes 41h and 'A' (41h) becomes C1h. Backslash, underscore, control
        // characters and bytes beyond '~' come out as spaces.
        if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 0xC1);
        } else if (c >= ' ' && c <= '~' && c != '\\' && c != '_') {
            out += c;
        } else {
            out += ' ';
        }
    }
    return out;
}

}  // namespace

NetworkLine::NetworkLine(const NetworkSpec& spec, std::string label, std::ostream& err,
                         HostClock* clock)
    : label_(std::move(label)), err_(err), connection_(clock) {
    connection_.open(spec.host, spec.port, spec.telnet ? TelnetMode::Telnet : TelnetMode::Raw);
    // A failure that open() already shows is reported now, without waiting for the first
    // service().
    reportFailure();
}

std::size_t NetworkLine::read(uint8_t* buffer, std::size_t max) {
    // The notice waits until DTR is up and may go out over several calls when max is small. Until
    // it is used up the connection is not read, and the carrier check below is not reached.
    if (dtr_ && noticeRead_ < notice_.size()) {
        const std::size_t n = std::min(max, notice_.size() - noticeRead_);
        std::memcpy(buffer, notice_.data() + noticeRead_, n);
        noticeRead_ += n;
        return n;
    }
    const std::size_t n = connection_.read(buffer, max);
    // The UART asks for the next byte only once it has presented the one
    // before: carrier may go now, behind the last byte, not while that byte
    // is still on its way into the receiver.
    if (n == 0 && connection_.state() != NetworkConnection::State::Connected) {
        carrierHeld_ = false;
    }
    return n;
}

void NetworkLine::write(const uint8_t* data, std::size_t count) {
    connection_.write(data, count);
}

void NetworkLine::configure(const LineSettings& settings) {
    // Only the time per character is passed on: 2400 bps with 8N1 is 10 bits, rounded up to 4167
    // microseconds.
    connection_.setCharacterTime_us(characterTime_us(settings));
}

void NetworkLine::setControl(bool dtr, bool rts) {
    (void)rts;
    // Only the change from DTR on to DTR off hangs up; repeating a low DTR does nothing.
    const bool dropped = dtr_ && !dtr;
    dtr_ = dtr;
    if (!dropped || connection_.state() == NetworkConnection::State::Idle) return;
    // A hang-up: the call ends here, and the carrier with it.
    connection_.close();
    carrierHeld_ = false;
}

int64_t NetworkLine::nextDeadline_us() {
    return connection_.nextDeadline_us();
}

ModemStatus NetworkLine::status() {
    const bool connected = connection_.state() == NetworkConnection::State::Connected;
    // Carrier is latched here, so once the connection leaves Connected it stays up until read()
    // comes back empty. CTS and DSR follow the same level as DCD.
    if (connected) carrierHeld_ = true;
    const bool up = connected || carrierHeld_;
    return ModemStatus{.dcd = up, .cts = up, .dsr = up, .ri = false};
}

void NetworkLine::service() {
    // The poll comes first because it can both complete and fail the connection; the latch and the
    // report below then work from the new state.
    connection_.poll();
    if (connection_.state() == NetworkConnection::State::Connected) carrierHeld_ = true;
    reportFailure();
}

void NetworkLine::addPollFds(std::vector<pollfd>& fds) {
    connection_.addPollFds(fds);
}

void NetworkLine::reportFailure() {
    // The flag lets the text through once, so notice_ is not replaced while read() is part of the
    // way through it.
    if (failureReported_ || connection_.state() != NetworkConnection::State::Failed) return;
    failureReported_ = true;
    const std::string text = label_ + ": " + connection_.failureText();
    err_ << "kestrel: " << text << '\n';
    err_.flush();
    notice_ = "\r" + asPetscii(text) + "\r";
}

std::unique_ptr<SerialLine> makeNetworkLine(const NetworkSpec& spec, std::ostream& err,
                                            HostClock* clock) {
    // A colon in the host means an IPv6 address; its brackets were taken off in parsing and are
    // put back, giving for example "telnet:[::1]:23".
    const bool bracket = spec.host.find(':') != std::string::npos;
    const std::string label = std::string(spec.telnet ? "telnet:" : "tcp:") +
                              (bracket ? "[" + spec.host + "]" : spec.host) + ":" +
                              std::to_string(spec.port);
    return std::make_unique<NetworkLine>(spec, label, err, clock);
}

std::unique_ptr<SerialLine> makeTcpLine(const std::string& host, uint16_t port, bool telnet,
                                        std::ostream& err, HostClock* clock) {
    return makeNetworkLine(NetworkSpec{host, port, telnet}, err, clock);
}

}  // namespace kestrel
