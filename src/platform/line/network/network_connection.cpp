#include "platform/line/network/network_connection.h"

#include <algorithm>
#include <cstring>

namespace kestrel {

namespace {

// The bytes the line carries in a second; 0 (no limit) at full speed.
std::size_t secondOfLine(int64_t characterTime_us) {
    if (characterTime_us <= 0) return 0;
    return static_cast<std::size_t>((1'000'000 + characterTime_us - 1) / characterTime_us);
}

}  // namespace

NetworkConnection::NetworkConnection(HostClock* clock) : clock_(clock) {
    limitBuffers();
}

NetworkConnection::~NetworkConnection() {
    // The last bytes sent go with the socket's own last flush.
    sendGathered(true);
}

void NetworkConnection::open(const std::string& host, uint16_t port, Transport mode) {
    close();
    codec_.reset(mode);
    tcp_.open(host, port);
    poll();
}

void NetworkConnection::close() {
    tcp_.close();
    nextRead_us_ = 0;
    codec_.reset(codec_.mode());
    optionsRequested_ = false;
    data_.clear();
    dataRead_ = 0;
    replies_.clear();
    gathered_.clear();
}

NetworkConnection::State NetworkConnection::poll() {
    sendGathered(characterTime_us_ == 0);
    tcp_.poll();
    if (tcp_.connected()) requestOptionsOnce();
    decodeMore();
    return state();
}

NetworkConnection::State NetworkConnection::state() const {
    const State s = tcp_.state();
    if (s == State::Closed && available() > 0) return State::Connected;
    return s;
}

bool NetworkConnection::heldBack() const {
    return clock_ != nullptr && clock_->now_us() < nextRead_us_;
}

int64_t NetworkConnection::nextDeadline_us() const {
    if (clock_ == nullptr) return -1;
    const int64_t now_us = clock_->now_us();
    int64_t wait_us = -1;
    if (!gathered_.empty()) {
        wait_us = characterTime_us_ == 0
                      ? 0
                      : std::max<int64_t>(0, gatheredSince_us_ + kGather_us - now_us);
    }
    if (available() == 0 && tcp_.state() == State::Connected && nextRead_us_ > now_us) {
        const int64_t read_us = nextRead_us_ - now_us;
        if (wait_us < 0 || read_us < wait_us) wait_us = read_us;
    }
    return wait_us;
}

void NetworkConnection::decodeMore() {
    if (available() > 0) return;
    data_.clear();
    dataRead_ = 0;
    // A chunk may hold only negotiation: keep going while nothing decoded
    // came out and the line has carried what the codec took out so far.
    while (data_.empty() && !heldBack()) {
        const std::size_t n = tcp_.read(raw_.data(), raw_.size());
        if (n == 0) break;
        if (tcp_.takeUrgent() && codec_.mode() != Transport::Raw) codec_.beginSynch();
        codec_.receive(raw_.data(), n, data_, replies_);
        if (codec_.mode() == Transport::Telnet) requestOptionsOnce();
        sendReplies();
        const std::size_t takenOut = n - std::min(n, data_.size());
        if (clock_ != nullptr && takenOut > 0) {
            const int64_t now_us = clock_->now_us();
            nextRead_us_ =
                std::max(now_us, nextRead_us_) + static_cast<int64_t>(takenOut) * characterTime_us_;
        }
    }
}

std::size_t NetworkConnection::read(uint8_t* buffer, std::size_t max) {
    decodeMore();
    const std::size_t n = std::min(max, available());
    if (n == 0) return 0;  // data_ may be empty: no pointer to copy from
    std::memcpy(buffer, data_.data() + dataRead_, n);
    dataRead_ += n;
    return n;
}

void NetworkConnection::write(const uint8_t* data, std::size_t count) {
    encoded_.clear();
    codec_.encode(data, count, encoded_);
    if (clock_ == nullptr) {
        tcp_.write(encoded_.data(), encoded_.size());
        return;
    }
    if (gathered_.empty()) gatheredSince_us_ = clock_->now_us();
    gathered_.insert(gathered_.end(), encoded_.begin(), encoded_.end());
    sendGathered(false);
}

void NetworkConnection::sendGathered(bool now) {
    if (gathered_.empty()) return;
    const bool due = now || clock_ == nullptr || gathered_.size() >= kGatherLimit ||
                     clock_->now_us() - gatheredSince_us_ >= kGather_us;
    if (!due) return;
    tcp_.write(gathered_.data(), gathered_.size());
    gathered_.clear();
}

void NetworkConnection::setCharacterTime_us(int64_t us) {
    characterTime_us_ = us;
    limitBuffers();
}

void NetworkConnection::limitBuffers() {
    // Without a clock nothing is paced, so nothing is held back.
    tcp_.setBufferLimit(clock_ != nullptr ? secondOfLine(characterTime_us_) : 0);
}

void NetworkConnection::setMode(Transport mode) {
    codec_.setMode(mode);
    if (codec_.mode() == Transport::Telnet && tcp_.connected()) requestOptionsOnce();
}

void NetworkConnection::requestOptionsOnce() {
    if (optionsRequested_ || codec_.mode() != Transport::Telnet) return;
    optionsRequested_ = true;
    codec_.requestPreferredOptions(replies_);
    sendReplies();
}

void NetworkConnection::sendReplies() {
    if (replies_.empty()) return;
    // Data sent before the answers goes before them.
    sendGathered(true);
    tcp_.write(replies_.data(), replies_.size());
    replies_.clear();
}

void NetworkConnection::addPollFds(std::vector<pollfd>& fds) const {
    // While decoded data waits, or the line is still carrying negotiation,
    // the socket is not read, so it must not wake the machine for input it
    // will not take.
    tcp_.addPollFds(fds, available() == 0 && !heldBack());
}

}  // namespace kestrel
