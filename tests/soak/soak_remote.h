#pragma once
// The far end of a day-long session: a BBS that sends screens, discards
// what is typed, and on request plays an XMODEM sender (the terminal
// downloads) or an XMODEM receiver (the terminal uploads). Nothing it keeps
// grows with the traffic, so the test's own memory stays flat too.

#include <cstdint>
#include <deque>
#include <string>

#include "platform/host/host_clock.h"
#include "platform/line/serial_line.h"
#include "platform/types.h"

namespace kestrel::test {

class SoakRemote : public SerialLine {
  public:
    explicit SoakRemote(HostClock& clock) : clock_(clock) {}

    // Bytes for the terminal, available from now on (after `delay_us`).
    void send(const Text& bytes, int64_t delay_us = 0);
    bool idle() const { return pending_.empty(); }

    // The next download the terminal starts gets `data` in 128-byte CRC
    // blocks padded with 26.
    void offer(const Text& data);
    // The next upload is taken in CRC mode; `received()` holds its data.
    void expectUpload();
    const Text& received() const { return received_; }
    // A transfer the remote took part in ran to its EOT handshake.
    bool transferDone() const { return mode_ == Mode::Idle; }

    std::size_t typed() const { return typed_; }

    std::size_t read(uint8_t* buffer, std::size_t max) override;
    void write(const uint8_t* data, std::size_t count) override;
    ModemStatus status() override { return {true, true, true, false}; }
    int64_t nextDeadline_us() override;

  private:
    enum class Mode { Idle, Sending, SentEot, Receiving };
    struct Pending {
        int64_t at_us = 0;
        uint8_t byte = 0;
    };
    void sendBlock();
    void takeUploadByte(uint8_t byte);

    HostClock& clock_;
    std::deque<Pending> pending_;
    Mode mode_ = Mode::Idle;
    Text data_;
    std::size_t block_ = 0;  // index of the block being sent
    bool started_ = false;
    Text block_buffer_;
    Text received_;
    std::size_t typed_ = 0;
};

}  // namespace kestrel::test
