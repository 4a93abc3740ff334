#pragma once
// What the virtual modem needs of a connection to a remote system: open to a
// host and port, watch it connect or fail, move bytes, close. The modem works
// through this interface only, so it runs over a real TCP (and telnet)
// connection or over a scripted one in tests.

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/line/connection_state.h"
#include "platform/line_words.h"

namespace kestrel {

class ModemConnection {
  public:
    virtual ~ModemConnection() = default;

    // Starts connecting and returns at once; an open connection is closed
    // first.
    virtual void open(const std::string& host, uint16_t port, Transport transport) = 0;
    // Moves the connection on (resolution, connect, queued output, reading
    // the socket) and tells where it stands.
    virtual ConnectionState poll() = 0;
    // Why the attempt failed, while poll() says Failed.
    virtual ConnectionFailure failure() const = 0;
    // Takes up to `max` received data bytes; never blocks. Bytes that came
    // before the remote closed are still given after poll() says Closed.
    virtual std::size_t read(uint8_t* buffer, std::size_t max) = 0;
    // Sends data bytes; never blocks (what the socket cannot take is queued).
    virtual void write(const uint8_t* data, std::size_t count) = 0;
    // Ends the connection from our side; the state becomes Idle.
    virtual void close() = 0;

    // Descriptors to wait on while the machine is idle. Without `wantInput`
    // received data is not going to be read (the modem is not online), so
    // only connect progress and queued output may wake the machine.
    virtual void addPollFds(std::vector<pollfd>& fds, bool wantInput) {
        (void)fds;
        (void)wantInput;
    }
    // Microseconds until the connection next needs poll() without any
    // descriptor becoming ready; negative for never.
    virtual int64_t nextDeadline_us() { return -1; }
    // The time one character takes on the line at the UART's settings: the
    // connection reads no faster than that.
    virtual void setCharacterTime_us(int64_t us) { (void)us; }
    // False while the connection holds as much unsent output as it should
    // (see SerialLine::readyToSend).
    virtual bool readyToSend() { return true; }
};

}  // namespace kestrel
