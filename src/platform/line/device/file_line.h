#pragma once
// The `file:PATH` line: a recorded byte stream played into the receive side.
//
// The stream starts once the program has opened the port (raised DTR): a
// UART nobody reads yet would let the first bytes overrun one another,
// and how long the program takes to get there depends on the host. From
// then on the file is read ahead in blocks and handed to the UART one byte
// at a time as its receiver asks; the UART takes a byte only when it has
// presented the previous one, so the stream arrives at line speed whatever
// the file's size. What the UART sends is discarded. Carrier, CTS and DSR
// are on until the stream has ended and the UART comes back for the byte
// after the last (so they drop behind that byte, not while it is still on
// its way into the receiver); after that the line gives nothing more.
//
// PATH may also name a pipe or a device: it is opened without blocking, a
// read that finds nothing yet gives nothing (the descriptor is then polled),
// and the stream ends at end of file. A read error ends it the same way.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/unique_fd.h"
#include "platform/line/serial_line.h"

namespace kestrel {

class FileLine final : public SerialLine {
  public:
    static constexpr std::size_t kReadAhead_bytes = 4096;

    // `fd` is open for reading; `pollable` for a pipe or a device whose
    // data comes later (a regular file is always ready).
    FileLine(UniqueFd fd, bool pollable);

    std::size_t read(uint8_t* buffer, std::size_t max) override;
    void write(const uint8_t* data, std::size_t count) override;
    void setControl(bool dtr, bool rts) override;
    ModemStatus status() override;
    // At full speed the stream plays as fast as the program reads it.
    bool supportsFullSpeed() const override { return true; }
    void addPollFds(std::vector<pollfd>& fds) override;

    // True once the last byte has been taken.
    bool ended() const { return !fd_ && next_ == buffer_.size(); }

  private:
    void fill();

    UniqueFd fd_;
    bool pollable_;
    bool carrier_ = true;
    bool started_ = false;  // DTR has been raised
    std::vector<uint8_t> buffer_;
    std::size_t next_ = 0;
};

// Opens PATH for playing; null and one line in `err` when it cannot be read.
std::unique_ptr<SerialLine> makeFileLine(const std::string& path, std::string& err);

}  // namespace kestrel
