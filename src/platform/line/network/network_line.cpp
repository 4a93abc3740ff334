#include "platform/line/network/network_line.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace kestrel {

namespace {

// A message as the terminal shows it in its lower/upper-case set: PETSCII
// has the two cases of ASCII the other way round.
std::string asPetscii(const std::string& text) {
    std::string out;
    for (const char c : text) {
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

NetworkLine::NetworkLine(const NetworkAddress& address, std::string label, std::ostream& err,
                         HostClock* clock)
    : label_(std::move(label)), err_(err), connection_(clock) {
    connection_.open(address.host, address.port, address.transport);
    reportFailure();
}

std::size_t NetworkLine::read(uint8_t* buffer, std::size_t max) {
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
    connection_.setCharacterTime_us(settings.characterTime_us());
}

void NetworkLine::setControl(bool dtr, bool rts) {
    (void)rts;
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
    if (connected) carrierHeld_ = true;
    const bool up = connected || carrierHeld_;
    return ModemStatus{.dcd = up, .cts = up, .dsr = up, .ri = false};
}

void NetworkLine::service() {
    connection_.poll();
    if (connection_.state() == NetworkConnection::State::Connected) carrierHeld_ = true;
    reportFailure();
}

void NetworkLine::addPollFds(std::vector<pollfd>& fds) {
    connection_.addPollFds(fds);
}

void NetworkLine::reportFailure() {
    if (failureReported_ || connection_.state() != NetworkConnection::State::Failed) return;
    failureReported_ = true;
    const std::string text = label_ + ": " + connection_.failureText();
    err_ << "kestrel: " << text << '\n';
    err_.flush();
    notice_ = "\r" + asPetscii(text) + "\r";
}

std::unique_ptr<SerialLine> makeNetworkLine(const NetworkAddress& address, std::ostream& err,
                                            HostClock* clock) {
    const bool bracket = address.host.find(':') != std::string::npos;
    const std::string label = std::string(transportPrefix(address.transport)) +
                              (bracket ? "[" + address.host + "]" : address.host) + ":" +
                              std::to_string(address.port);
    return std::make_unique<NetworkLine>(address, label, err, clock);
}

}  // namespace kestrel
