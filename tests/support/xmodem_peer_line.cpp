/*
 * Plays the far end of an XMODEM transfer as two state machines, one sending and one receiving,
 * behind a serial line. Bytes from the terminal enter through write(), pass a filter if one is
 * set, and reach the peer's received(); its answers go through transmit and the other filter into
 * queue_, where read() collects them. Time-outs fire in tick(), which read() and service() call,
 * and nextDeadline_us() tells how long until the next. The line keeps one activity time for both
 * directions.
 */
#include "support/xmodem_peer_line.h"

#include <algorithm>

#include "support/xmodem_block.h"
#include "xmodem/block_check.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel::test {

using namespace xmodem;

namespace {
Text one(uint8_t byte) {
    return Text(1, static_cast<char>(byte));
}
}  // namespace

// --- LineFilter ---

Text LineFilter::pass(const Text& bytes) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_int_distribution<int> mask(1, 255);
    Text out;
    const int faultsBefore = faults();
    for (const char c : bytes) {
        // The draw lies in [0, 1), so a rate of 0 spoils nothing and a rate of 1 spoils every
        // byte.
        if (chance(random_) >= rate_) {
            out += c;
            continue;
        }
        switch (kind(random_)) {
            case 0: {
                // The mask is never 0, so a corrupted byte always differs from the original.
                const auto spoilt = static_cast<uint8_t>(static_cast<uint8_t>(c) ^ mask(random_));
                forgedBytes_.push_back(spoilt);
                out += static_cast<char>(spoilt);
                ++corrupted_;
                break;
            }
            case 1:
                ++dropped_;
                break;
            default:
                out += c;
                out += c;
                ++duplicated_;
                break;
        }
    }
    if (faults() != faultsBefore) spoilt_.push_back(out);
    return out;
}

int LineFilter::forged(uint8_t byte) const {
    return static_cast<int>(std::count(forgedBytes_.begin(), forgedBytes_.end(), byte));
}

// --- PeerSender ---

std::size_t PeerSender::blockCount() const {
    // Rounds up: 129 bytes in 128-byte blocks give (129 + 127) / 128 = 2, and no data gives 0. The
    // block size depends on crc_, so with Crc1K the count is final only after the terminal's first
    // request.
    return (data_.size() + blockSize() - 1) / blockSize();
}

Text PeerSender::padded() const {
    Text result = data_;
    result.resize(blockCount() * blockSize(), static_cast<char>(kPadding));
    return result;
}

void PeerSender::sendBlock() {
    const std::size_t size = blockSize();
    Text field = data_.substr(current_ * size, size);
    field.resize(size, static_cast<char>(kPadding));
    const uint8_t header = size == 1024 ? kStx : kSoh;
    // current_ counts from 0 and block numbers from 1; only the low 8 bits are sent, so block 256
    // goes out as 0.
    transmit(xmodemBlock(header, static_cast<int>(current_ + 1), field, crc_));
}

void PeerSender::repeat() {
    // The eleventh repeat in a row gives up. An acknowledged block resets the count, so EOT starts
    // with its own ten.
    if (++repeats_ > kMaxRepeats) {
        state_ = State::Aborted;
        transmit(Text(3, static_cast<char>(kCan)));
        return;
    }
    if (state_ == State::Sending) {
        sendBlock();
    } else {
        transmit(one(kEot));
    }
}

void PeerSender::received(uint8_t byte, int64_t now_us) {
    switch (state_) {
        case State::Waiting:
            if (byte != kNak && (byte != kCrcRequest || kind_ == SenderKind::Checksum)) return;
            // Has to be set before blockCount() and sendBlock(), which take the block size from
            // it.
            crc_ = byte == kCrcRequest;
            firstBlockAt_us_ = now_us;
            if (blockCount() == 0) {
                state_ = State::EndOfFile;
                transmit(one(kEot));
                return;
            }
            state_ = State::Sending;
            sendBlock();
            return;
        case State::Sending:
        case State::EndOfFile:
            if (byte == kCan) {
                if (++cans_ >= 2) state_ = State::Aborted;
                return;
            }
            // Any other byte between two CANs starts their count again, so a single stray CAN does
            // not end the transfer.
            cans_ = 0;
            if (byte == kNak) {
                repeat();
            } else if (byte == kAck && state_ == State::EndOfFile) {
                state_ = State::Done;
            } else if (byte == kAck) {
                lastAckAt_us_ = now_us;
                repeats_ = 0;
                if (++current_ < blockCount()) {
                    sendBlock();
                } else {
                    state_ = State::EndOfFile;
                    transmit(one(kEot));
                }
            }
            return;
        case State::Done:
        case State::Aborted:
            return;
    }
}

int64_t PeerSender::nextTimer_us(int64_t quietSince_us) const {
    // While waiting there is no time-out: the terminal has to make the first move.
    if (state_ != State::Sending && state_ != State::EndOfFile) return -1;
    return quietSince_us + kAnswerTimeout_us;
}

void PeerSender::tick(int64_t now_us, int64_t quietSince_us) {
    const int64_t due = nextTimer_us(quietSince_us);
    // Repeating transmits, which renews the line's activity time and so starts the next 12 s wait.
    if (due >= 0 && now_us >= due) repeat();
}

// --- PeerReceiver ---

void PeerReceiver::cancel() {
    state_ = State::Aborted;
    transmit(Text(3, static_cast<char>(kCan)));
}

void PeerReceiver::error(uint8_t reply) {
    // Ten errors in a row get the reply, the eleventh cancels; evaluate() clears the count when it
    // acknowledges a block.
    if (++errors_ > kMaxErrors) {
        cancel();
        return;
    }
    if (reply != 0) transmit(one(reply));
}

void PeerReceiver::received(uint8_t byte, int64_t now_us) {
    lastByte_us_ = now_us;
    switch (state_) {
        case State::InBlock:
            // Inside a block every byte is content, so values equal to SOH, EOT or CAN have no
            // special meaning here.
            block_ += static_cast<char>(byte);
            if (block_.size() == blockLength_) evaluate(now_us);
            return;
        case State::Purging:
        case State::Done:
        case State::Aborted:
            return;
        case State::Polling:
        case State::Idle:
        case State::EotSeen:
            break;
    }
    if (byte == kSoh || byte == kStx) {
        if (firstBlockAt_us_ < 0) firstBlockAt_us_ = now_us;
        const std::size_t data = byte == kStx ? 1024 : 128;
        // Start byte, number and complement, data, then the check: 3 + 128 + 2 = 133 bytes with
        // CRC, 132 with the checksum.
        blockLength_ = 3 + data + (crc_ ? 2 : 1);
        block_ = one(byte);
        state_ = State::InBlock;
    } else if (byte == kEot && state_ != State::Polling) {
        if (state_ == State::EotSeen) {
            state_ = State::Done;
            transmit(one(kAck));
        } else {
            state_ = State::EotSeen;
            transmit(one(kNak));
        }
    } else if (byte == kCan) {
        if (++cans_ >= 2) state_ = State::Aborted;
    }
}

void PeerReceiver::evaluate(int64_t now_us) {
    const auto at = [&](std::size_t i) { return static_cast<uint8_t>(block_[i]); };
    const std::size_t dataLength = blockLength_ - 3 - (crc_ ? 2 : 1);
    const Text field = block_.substr(3, dataLength);
    // The sum is taken as int and does not wrap: number 1 needs the complement 254.
    bool good = at(1) + at(2) == 255;
    if (good && crc_) {
        // Running the CRC over the data and its own two check bytes leaves zero when the block is
        // intact.
        const BlockCrc check = blockCrc(field + block_.substr(3 + dataLength, 2));
        good = check.high == 0 && check.low == 0;
    } else if (good) {
        good = blockChecksum(field) == at(3 + dataLength);
    }
    if (good) goodBlocks_.push_back(block_);
    block_.clear();
    if (!good) {
        // No NAK yet: tick() sends it once the line is quiet, so the rest of a spoilt block is not
        // taken for a new one.
        state_ = State::Purging;
        return;
    }
    const auto awaited = static_cast<uint8_t>(expected_ & 0xFF);
    if (at(1) == awaited) {
        data_ += field;
        ++expected_;
        lastAckAt_us_ = now_us;
    } else if (static_cast<uint8_t>(at(1) + 1) != awaited) {
        // Out of step with the sender: nothing can bring the lost block back.
        cancel();
        return;
    }
    errors_ = 0;
    state_ = State::Idle;
    transmit(one(kAck));
}

int64_t PeerReceiver::nextTimer_us(int64_t quietSince_us) const {
    switch (state_) {
        case State::Polling:
            return nextPoll_us_;
        case State::Idle:
        case State::EotSeen:
            // Counted from activity in either direction, while the two waits below count only from
            // the last byte received.
            return quietSince_us + kBlockTimeout_us;
        case State::InBlock:
            return lastByte_us_ + kByteTimeout_us;
        case State::Purging:
            return lastByte_us_ + kPurgeQuiet_us;
        case State::Done:
        case State::Aborted:
            return -1;
    }
    return -1;
}

void PeerReceiver::tick(int64_t now_us, int64_t quietSince_us) {
    const int64_t due = nextTimer_us(quietSince_us);
    if (due < 0 || now_us < due) return;
    switch (state_) {
        case State::Polling:
            if (++polls_ > kMaxErrors) {
                cancel();
                return;
            }
            // Fixes the check type along with the request, since the length of the coming block
            // depends on it.
            crc_ = start_ == kCrcRequest;
            transmit(one(start_));
            nextPoll_us_ = now_us + kPollInterval_us;
            return;
        case State::InBlock:
            // A cut block: wait for the line to settle, then NAK.
            block_.clear();
            state_ = State::Purging;
            return;
        case State::Purging:
            // Set before error(), which may move on to Aborted; the other order would undo the
            // cancel.
            state_ = State::Idle;
            error(kNak);
            return;
        case State::Idle:
        case State::EotSeen:
            // The state stays as it is, so after a silence in EotSeen the next EOT still completes
            // the transfer.
            error(kNak);
            return;
        case State::Done:
        case State::Aborted:
            return;
    }
}

// --- PeerLine ---

PeerLine::PeerLine(HostClock& clock, std::unique_ptr<XmodemPeer> peer)
    : clock_(clock), peer_(std::move(peer)) {
    lastActivity_us_ = clock_.now_us();
    // The callback holds `this`, so the line must stay at its address. It looks up the filter on
    // each call, which lets setFilters() come later.
    peer_->transmit = [this](const Text& bytes) {
        const Text out = toTerminal_ ? toTerminal_->pass(bytes) : bytes;
        // Sending counts as activity even when the filter swallows it all.
        lastActivity_us_ = clock_.now_us();
        for (const char c : out) queue_.push_back(static_cast<uint8_t>(c));
    };
}

void PeerLine::setFilters(std::unique_ptr<LineFilter> toTerminal,
                          std::unique_ptr<LineFilter> toPeer) {
    toTerminal_ = std::move(toTerminal);
    toPeer_ = std::move(toPeer);
}

void PeerLine::tick() {
    const int64_t now_us = clock_.now_us();
    // Bytes still queued keep the line busy, so the quiet time starts only after the terminal has
    // taken the last one.
    if (!queue_.empty()) lastActivity_us_ = now_us;
    peer_->tick(now_us, lastActivity_us_);
}

std::size_t PeerLine::read(uint8_t* buffer, std::size_t max) {
    // Runs first so that a reply caused by a time-out can go out in this same read.
    tick();
    std::size_t n = 0;
    while (n < max && !queue_.empty()) {
        buffer[n++] = queue_.front();
        queue_.pop_front();
    }
    if (n > 0) lastActivity_us_ = clock_.now_us();
    return n;
}

void PeerLine::write(const uint8_t* data, std::size_t count) {
    const Text sent(reinterpret_cast<const char*>(data), count);
    const Text arrived = toPeer_ ? toPeer_->pass(sent) : sent;
    const int64_t now_us = clock_.now_us();
    // Set before delivery, and even if the filter dropped everything; a peer may answer from
    // within received().
    lastActivity_us_ = now_us;
    for (const char c : arrived) peer_->received(static_cast<uint8_t>(c), now_us);
}

void PeerLine::service() {
    tick();
}

int64_t PeerLine::nextDeadline_us() {
    const int64_t due = peer_->nextTimer_us(lastActivity_us_);
    if (due < 0) return -1;
    // Turns an absolute time into a wait of at least 1: due at 5,000,000, it gives 1,000 at
    // 4,999,000 and 1 at 5,000,200.
    return std::max<int64_t>(due - clock_.now_us(), 1);
}

}  // namespace kestrel::test
