/*
 * Plays the far end of a serial line on the test's clock. Outgoing bytes go through one
 * time-stamped queue that read() drains; incoming bytes reach write(), where the current mode
 * decides whether they are counted, steer a download or build up an upload block. offer() or
 * expectUpload() selects the transfer, and the closing EOT exchange brings the mode back to idle.
 */
#include "soak_remote.h"

#include <algorithm>

#include "support/xmodem_block.h"
#include "xmodem/block_check.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel::test {

using namespace xmodem;

namespace {

constexpr std::size_t kBlockLength = 133;  // SOH, number, complement, 128, CRC

}  // namespace

void SoakRemote::send(const Text& bytes, int64_t delay_us) {
    const int64_t at_us = clock_.now_us() + delay_us;
    for (const char c : bytes) pending_.push_back(Pending{at_us, static_cast<uint8_t>(c)});
}

void SoakRemote::offer(const Text& data) {
    data_ = data;
    // Rounds up to whole blocks: 8000 bytes give 8127 / 128 = 63 blocks, so 8064 bytes. A length
    // already a multiple of 128 gets no padding.
    data_.resize((data_.size() + 127) / 128 * 128, static_cast<char>(kPadding));
    block_ = 0;
    started_ = false;
    mode_ = Mode::Sending;
}

void SoakRemote::expectUpload() {
    received_.clear();
    block_buffer_.clear();
    mode_ = Mode::Receiving;
    // The sender flushes its input when it starts: ask a moment later.
    send(Text(1, static_cast<char>(kCrcRequest)), 500'000);
}

void SoakRemote::sendBlock() {
    if (block_ * 128 >= data_.size()) {
        send(Text(1, static_cast<char>(kEot)));
        mode_ = Mode::SentEot;
        return;
    }
    send(xmodemBlock(kSoh, static_cast<int>(block_ + 1), data_.substr(block_ * 128, 128), true));
}

void SoakRemote::takeUploadByte(uint8_t byte) {
    if (block_buffer_.empty() && byte == kEot) {
        send(Text(1, static_cast<char>(kAck)));
        mode_ = Mode::Idle;
        return;
    }
    if (block_buffer_.empty() && byte != kSoh) return;
    block_buffer_ += static_cast<char>(byte);
    if (block_buffer_.size() < kBlockLength) return;
    const std::string_view field(block_buffer_.data() + 3, 130);
    // The field is the 128 data bytes plus the two CRC bytes after them; a CRC run over its own
    // check bytes comes to zero when the block is intact.
    const bool good = blockCrc(field) == BlockCrc{0, 0};
    const auto number = static_cast<uint8_t>(block_buffer_[1]);
    // With 384 bytes held, block 4 is expected; a repeated block 3 is acknowledged but not stored
    // twice. The cast makes the number wrap, so block 256 is expected as 0.
    if (good && number == static_cast<uint8_t>(received_.size() / 128 + 1)) {
        received_.append(block_buffer_, 3, 128);
    }
    send(Text(1, static_cast<char>(good ? kAck : kNak)));
    block_buffer_.clear();
}

std::size_t SoakRemote::read(uint8_t* buffer, std::size_t max) {
    const int64_t now_us = clock_.now_us();
    std::size_t n = 0;
    // Only the front is tested, so a delayed byte holds back whatever was queued after it and the
    // order of sending is kept.
    while (n < max && !pending_.empty() && pending_.front().at_us <= now_us) {
        buffer[n++] = pending_.front().byte;
        pending_.pop_front();
    }
    return n;
}

void SoakRemote::write(const uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t byte = data[i];
        switch (mode_) {
            case Mode::Idle:
                ++typed_;
                break;
            case Mode::Sending:
                // Once started, further CRC requests are ignored, so an impatient receiver does
                // not get the first block twice.
                if (!started_ && (byte == kCrcRequest || byte == kNak)) {
                    started_ = true;
                    sendBlock();
                } else if (started_ && byte == kAck) {
                    ++block_;
                    sendBlock();
                } else if (started_ && byte == kNak) {
                    sendBlock();
                }
                break;
            case Mode::SentEot:
                // NAK for the first EOT, ACK for the second.
                if (byte == kNak) send(Text(1, static_cast<char>(kEot)));
                if (byte == kAck) mode_ = Mode::Idle;
                break;
            case Mode::Receiving:
                takeUploadByte(byte);
                break;
        }
    }
}

int64_t SoakRemote::nextDeadline_us() {
    if (pending_.empty()) return -1;
    const int64_t wait_us = pending_.front().at_us - clock_.now_us();
    // Bytes already due need no wait, so they give -1 just as an empty queue does.
    return wait_us > 0 ? wait_us : -1;
}

}  // namespace kestrel::test
