#pragma once
// The `telnet:HOST:PORT` and `tcp:HOST:PORT` lines: a connection opened at
// start-up, behind a COM port.
//
// The connection is made without blocking the program. A name that does not
// resolve or a connection that is refused gives one line on the error stream
// ("kestrel: tcp:bbs.example:6400: connection refused by ..."), and the same
// line on the terminal's screen: once the program has opened the port
// (raised DTR) it receives it as text, as it would a modem's result. The
// port then behaves as a line without carrier: DCD, DSR and CTS off, what is
// sent is dropped. While connected DCD, DSR and CTS are on (the far end is
// there); they drop when the peer closes or resets, or stops reading (see
// TcpConnection), once the last byte it sent has been read and the UART has
// come back for another (so the program finds that byte in the receiver
// before it sees the carrier go).
//
// `tcp:` is raw: no byte is interpreted either way. `telnet:` negotiates as
// TelnetCodec describes. The socket is read at the line's rate (see
// NetworkConnection). Dropping DTR after it was raised is a hang-up: the
// connection is closed and the carrier drops; the line then stays without
// carrier.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/line/line_address.h"
#include "platform/line/network/network_connection.h"
#include "platform/line/serial_line.h"

namespace kestrel {

class NetworkLine final : public SerialLine {
  public:
    // Starts connecting at once. `label` names the line in messages.
    // Without a clock the socket is read as fast as the line is asked.
    NetworkLine(const NetworkAddress& address, std::string label, std::ostream& err,
                HostClock* clock = nullptr);

    std::size_t read(uint8_t* buffer, std::size_t max) override;
    void write(const uint8_t* data, std::size_t count) override;
    void configure(const LineSettings& settings) override;
    bool supportsFullSpeed() const override { return true; }
    bool readyToSend() override { return connection_.readyToSend(); }
    void setControl(bool dtr, bool rts) override;
    ModemStatus status() override;
    void service() override;
    void addPollFds(std::vector<pollfd>& fds) override;
    int64_t nextDeadline_us() override;

    const NetworkConnection& connection() const { return connection_; }

  private:
    void reportFailure();

    std::string label_;
    std::ostream& err_;
    NetworkConnection connection_;
    bool failureReported_ = false;
    bool dtr_ = false;
    // The failure as the terminal receives it, from notice_[noticeRead_].
    std::string notice_;
    std::size_t noticeRead_ = 0;
    // Carrier stays up after the connection ended until a read finds
    // nothing more.
    bool carrierHeld_ = false;
};

// The line to `address`, raw or telnet, named in messages by its --comN=
// word.
std::unique_ptr<SerialLine> makeNetworkLine(const NetworkAddress& address, std::ostream& err,
                                            HostClock* clock = nullptr);

}  // namespace kestrel
