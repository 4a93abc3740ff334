#pragma once
// A working XMODEM remote behind an emulated UART, for tests and benchmarks:
// a sender (128-byte blocks, checksum or CRC as the terminal asks, 1024-byte
// blocks in CRC mode on request) and a receiver (asks with "C" or NAK, checks
// every block, answers the double-EOT end), each with the time-outs of a real
// peer on the machine's clock. Between the remote and the terminal a line
// filter may corrupt, drop and duplicate bytes at a seeded rate in both
// directions, noting what it did.
//
// The remote answers at once (a prompt peer): its bytes are ready for the
// UART as soon as the byte that caused them has left the terminal's shift
// register, and the UART then takes them at the line's speed.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/line/serial_line.h"
#include "platform/types.h"

namespace kestrel::test {

// Spoils bytes at a rate: each byte is, with probability `rate`, corrupted
// (XOR a random non-zero value), dropped or sent twice, the three equally
// likely.
class LineFilter {
  public:
    LineFilter(uint32_t seed, double rate) : random_(seed), rate_(rate) {}
    virtual ~LineFilter() = default;

    // What arrives at the far end when `bytes` are sent, in one go.
    virtual Text pass(const Text& bytes);

    int corrupted() const { return corrupted_; }
    int dropped() const { return dropped_; }
    int duplicated() const { return duplicated_; }
    int faults() const { return corrupted_ + dropped_ + duplicated_; }
    // Corruptions that turned some other byte into `byte`.
    int forged(uint8_t byte) const;
    // What came out of each pass() that spoilt something, in order.
    const std::vector<Text>& spoilt() const { return spoilt_; }

  private:
    std::mt19937 random_;
    double rate_;
    int corrupted_ = 0;
    int dropped_ = 0;
    int duplicated_ = 0;
    std::vector<uint8_t> forgedBytes_;
    std::vector<Text> spoilt_;
};

// The protocol half of a remote: told of every byte from the terminal and of
// the passing time; sends through `transmit`.
class XmodemPeer {
  public:
    virtual ~XmodemPeer() = default;
    // A byte from the terminal has arrived.
    virtual void received(uint8_t byte, int64_t now_us) = 0;
    // Time has passed; `quietSince_us` is when the line last carried a byte
    // in either direction.
    virtual void tick(int64_t now_us, int64_t quietSince_us) = 0;
    // When tick() next has something to do, measured from `quietSince_us`
    // (absolute host-clock microseconds); -1 for never.
    virtual int64_t nextTimer_us(int64_t quietSince_us) const = 0;
    virtual bool finished() const = 0;

    std::function<void(const Text&)> transmit;
};

// What a remote sender can do: 128-byte blocks with the checksum only (it
// ignores "C"), or CRC as well with 128- or 1024-byte blocks.
enum class SenderKind { Checksum, Crc, Crc1K };

// A remote sender of `data`. It starts on the terminal's first "C" (CRC,
// unless it knows only checksums) or NAK (checksum), sends each block until
// it is acknowledged (again on NAK, or after 12 s without an answer, ten
// repeats at most), then EOT until that is acknowledged. Two CANs end it.
class PeerSender : public XmodemPeer {
  public:
    PeerSender(Text data, SenderKind kind) : data_(std::move(data)), kind_(kind) {}

    void received(uint8_t byte, int64_t now_us) override;
    void tick(int64_t now_us, int64_t quietSince_us) override;
    int64_t nextTimer_us(int64_t quietSince_us) const override;
    bool finished() const override { return state_ == State::Done || state_ == State::Aborted; }

    // The data as a receiver stores it: padded with 26 to the block size.
    Text padded() const;
    bool eotAcknowledged() const { return state_ == State::Done; }
    // When the first block started and when the last one was acknowledged.
    int64_t firstBlockAt_us() const { return firstBlockAt_us_; }
    int64_t lastAckAt_us() const { return lastAckAt_us_; }
    std::size_t blockSize() const { return crc_ && kind_ == SenderKind::Crc1K ? 1024 : 128; }
    std::size_t blockCount() const;

  private:
    enum class State { Waiting, Sending, EndOfFile, Done, Aborted };
    static constexpr int64_t kAnswerTimeout_us = 12'000'000;
    static constexpr int kMaxRepeats = 10;
    void sendBlock();
    void repeat();

    Text data_;
    SenderKind kind_;
    bool crc_ = false;
    State state_ = State::Waiting;
    std::size_t current_ = 0;
    int repeats_ = 0;
    int cans_ = 0;
    int64_t firstBlockAt_us_ = -1;
    int64_t lastAckAt_us_ = -1;
};

// A remote receiver. It asks with `start` ("C" for CRC, NAK for checksum)
// every 3 s until a block begins, takes 128- and 1024-byte blocks, NAKs a
// bad or cut block once the line has been quiet for 0.2 s, ACKs the awaited
// block and a repeat of the previous one, and cancels (CAN CAN CAN) when a
// good block carries any other number. The first EOT gets NAK, the second
// ACK. Ten errors in a row, or ten 10-s silences, end it with the cancel.
class PeerReceiver : public XmodemPeer {
  public:
    explicit PeerReceiver(uint8_t start, int64_t firstPollAt_us)
        : start_(start), nextPoll_us_(firstPollAt_us) {}

    void received(uint8_t byte, int64_t now_us) override;
    void tick(int64_t now_us, int64_t quietSince_us) override;
    int64_t nextTimer_us(int64_t quietSince_us) const override;
    bool finished() const override { return state_ == State::Done || state_ == State::Aborted; }

    // The data fields of the accepted blocks, in order.
    const Text& data() const { return data_; }
    // Every block that passed its check, as it arrived.
    const std::vector<Text>& goodBlocks() const { return goodBlocks_; }
    bool completed() const { return state_ == State::Done; }
    int64_t firstBlockAt_us() const { return firstBlockAt_us_; }
    int64_t lastAckAt_us() const { return lastAckAt_us_; }

  private:
    enum class State { Polling, Idle, InBlock, Purging, EotSeen, Done, Aborted };
    static constexpr int64_t kPollInterval_us = 3'000'000;
    static constexpr int64_t kByteTimeout_us = 1'000'000;
    static constexpr int64_t kPurgeQuiet_us = 200'000;
    static constexpr int64_t kBlockTimeout_us = 10'000'000;
    static constexpr int kMaxErrors = 10;
    void evaluate(int64_t now_us);
    void error(uint8_t reply);
    void cancel();

    uint8_t start_;
    int64_t nextPoll_us_;
    int polls_ = 0;
    State state_ = State::Polling;
    bool crc_ = true;
    Text block_;
    std::size_t blockLength_ = 0;
    Text data_;
    std::vector<Text> goodBlocks_;
    int expected_ = 1;
    int errors_ = 0;
    int cans_ = 0;
    int64_t lastByte_us_ = 0;
    int64_t firstBlockAt_us_ = -1;
    int64_t lastAckAt_us_ = -1;
};

// The serial line with a remote on its far side and an optional filter in
// each direction. Carrier, CTS and DSR stay on.
class PeerLine : public SerialLine {
  public:
    PeerLine(HostClock& clock, std::unique_ptr<XmodemPeer> peer);

    // Filters for the remote's bytes (to the terminal) and the terminal's
    // bytes (to the remote); either may be absent.
    void setFilters(std::unique_ptr<LineFilter> toTerminal, std::unique_ptr<LineFilter> toPeer);
    LineFilter* toTerminal() { return toTerminal_.get(); }
    LineFilter* toPeer() { return toPeer_.get(); }
    XmodemPeer& peer() { return *peer_; }

    std::size_t read(uint8_t* buffer, std::size_t max) override;
    void write(const uint8_t* data, std::size_t count) override;
    ModemStatus status() override { return ModemStatus{true, true, true, false}; }
    void service() override;
    int64_t nextDeadline_us() override;

  private:
    void tick();

    HostClock& clock_;
    std::unique_ptr<XmodemPeer> peer_;
    std::unique_ptr<LineFilter> toTerminal_;
    std::unique_ptr<LineFilter> toPeer_;
    std::deque<uint8_t> queue_;
    int64_t lastActivity_us_ = 0;
};

}  // namespace kestrel::test
