#pragma once
// The far side of an emulated UART: a virtual modem, a telnet or TCP
// connection, a host serial device, a program, a recorded stream, a test peer.
// The UART knows nothing of what is behind it; it moves bytes and line levels.

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrel {

// Line settings as the UART's divisor latch and LCR give them.
struct LineSettings {
    int32_t rate_bps = 2400;  // 115200 / divisor
    uint8_t dataBits = 8;     // 5-8
    char parity = 'N';        // N, O, E, M (mark), S (space)
    uint8_t stopBits = 1;     // 1 or 2
    // No character time: bytes move as fast as both sides take them (a
    // network line the user asked to run at full speed).
    bool fullSpeed = false;
    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// How long one character takes on the line: start bit, data, parity and
// stop bits at the rate; 0 at full speed.
inline int64_t characterTime_us(const LineSettings& s) {
    if (s.fullSpeed) return 0;
    const int bits = 1 + s.dataBits + (s.parity == 'N' ? 0 : 1) + s.stopBits;
    const int32_t rate = s.rate_bps > 0 ? s.rate_bps : 1;
    return (static_cast<int64_t>(bits) * 1000000 + rate - 1) / rate;
}

// Modem status inputs, as MSR shows them.
struct ModemStatus {
    bool dcd = false;
    bool cts = false;
    bool dsr = false;
    bool ri = false;
    friend bool operator==(const ModemStatus&, const ModemStatus&) = default;
};

class SerialLine {
  public:
    virtual ~SerialLine() = default;

    // Takes up to `max` received bytes; never blocks. 0 when none waits.
    virtual std::size_t read(uint8_t* buffer, std::size_t max) = 0;
    // Sends bytes; never blocks (a backend queues what it cannot pass on yet).
    virtual void write(const uint8_t* data, std::size_t count) = 0;
    // The UART's line settings changed.
    virtual void configure(const LineSettings& settings) { (void)settings; }
    // MCR outputs changed.
    virtual void setControl(bool dtr, bool rts) {
        (void)dtr;
        (void)rts;
    }
    // The modem status inputs now.
    virtual ModemStatus status() = 0;

    // True when the line can run without a character time: its bytes come
    // from a host stream (a socket, a program, a file) rather than a wire
    // with a real rate.
    virtual bool supportsFullSpeed() const { return false; }
    // At full speed the UART hands over its next byte only while this is
    // true, so that a peer slower than the program holds the sender back
    // instead of growing a queue; a line that says false must wake the
    // idle wait (a POLLOUT descriptor) when it has room again.
    virtual bool readyToSend() { return true; }

    // Gives the backend a chance to move data (connect progress, queued
    // output, timers). Called at delivery points and after each wait.
    virtual void service() {}
    // Descriptors to wait on while the machine is idle.
    virtual void addPollFds(std::vector<pollfd>& fds) { (void)fds; }
    // Microseconds of host clock until the backend next needs service()
    // without any descriptor becoming ready; negative for never.
    virtual int64_t nextDeadline_us() { return -1; }
};

}  // namespace kestrel
