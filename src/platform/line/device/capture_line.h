#pragma once
// `--capture=FILE`: a line wrapped so that every data byte the UART takes
// from it is also appended to FILE. What the wrapped line hands over is
// already plain data (a telnet line has taken its commands out, the modem
// gives its echo and result texts as they appear on the screen), so the
// file replays a session or a PETSCII screen with `file:FILE`.
//
// The file is opened for appending, so several sessions may go into one
// file. Bytes are collected and written when 4 KB have come, at the latest
// kFlushDelay after the first of them came, and when the line is destroyed,
// so a stream at line speed costs a write now and then, not one per byte.
// Everything else (sending, line settings, DTR/RTS, modem status, waiting)
// is the wrapped line's.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/unique_fd.h"
#include "platform/line/serial_line.h"

namespace kestrel {

class CaptureLine final : public SerialLine {
  public:
    // Takes an open file descriptor; a failed write is reported once on
    // `err` and recording stops.
    CaptureLine(std::unique_ptr<SerialLine> inner, UniqueFd fd, std::string path,
                std::ostream& err);
    ~CaptureLine() override;
    CaptureLine(const CaptureLine&) = delete;
    CaptureLine& operator=(const CaptureLine&) = delete;

    std::size_t read(uint8_t* buffer, std::size_t max) override;
    void write(const uint8_t* data, std::size_t count) override { inner_->write(data, count); }
    void configure(const LineSettings& settings) override { inner_->configure(settings); }
    void setControl(bool dtr, bool rts) override { inner_->setControl(dtr, rts); }
    ModemStatus status() override { return inner_->status(); }
    bool supportsFullSpeed() const override { return inner_->supportsFullSpeed(); }
    bool readyToSend() override { return inner_->readyToSend(); }
    void service() override;
    void addPollFds(std::vector<pollfd>& fds) override { inner_->addPollFds(fds); }
    int64_t nextDeadline_us() override;

    SerialLine& inner() { return *inner_; }
    // Writes what has been collected now.
    void flush();

    static constexpr std::size_t kFlushSize = 4096;
    static constexpr std::chrono::milliseconds kFlushDelay{200};

  private:
    std::unique_ptr<SerialLine> inner_;
    UniqueFd fd_;
    std::string path_;
    std::ostream& err_;
    std::vector<uint8_t> pending_;
    std::chrono::steady_clock::time_point firstPending_{};
    bool writeFailed_ = false;
};

// Wraps `inner` so its received bytes are appended to `path`. When the file
// cannot be opened, `err` gets one line ("kestrel: --capture=FILE: cannot
// open (Permission denied)") and `inner` comes back unwrapped, so the session
// still works without the record.
std::unique_ptr<SerialLine> makeCaptureLine(std::unique_ptr<SerialLine> inner,
                                            const std::string& path, std::ostream& err);

}  // namespace kestrel
