#pragma once
// The far side of an emulated UART: a virtual modem, a telnet or TCP
// connection, a host serial device, a program, a recorded stream, a test peer.
// The UART knows nothing of what is behind it; it moves bytes and line levels.

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/uart_registers.h"

namespace kestrel {

// Line settings as the UART's divisor latch and LCR give them.
struct LineSettings {
    // The divisor latch; 0 counts as 65536, as on the chip.
    uint16_t divisor = 48;  // 2400 bit/s
    uint8_t dataBits = 8;   // 5-8
    char parity = 'N';      // N, O, E, M (mark), S (space)
    uint8_t stopBits = 1;   // 1 or 2; the chip sends 1.5 for 2 with 5-bit words
    // No character time: bytes move as fast as both sides take them (a
    // network line the user asked to run at full speed).
    bool fullSpeed = false;
    friend bool operator==(const LineSettings&, const LineSettings&) = default;

    // 115200 / divisor bit/s, whole (a divisor of 7 gives 16457).
    int32_t speed_bps() const { return uart::kDivisorClock_bps / divisorCount(); }
    // How long one character takes on the line: start bit, data, parity
    // and stop bits at the divisor's exact rate, rounded up so that a byte
    // is never early; 0 at full speed. The UART keeps its own time by it.
    int64_t characterTime_us() const {
        if (fullSpeed) return 0;
        int stopHalves = 2;
        if (stopBits == 2) stopHalves = dataBits == 5 ? 3 : 4;
        const int64_t halfBits = 2 * (1 + dataBits + (parity == 'N' ? 0 : 1)) + stopHalves;
        const int64_t denominator = 2LL * uart::kDivisorClock_bps;
        return (halfBits * divisorCount() * 1000000 + denominator - 1) / denominator;
    }

  private:
    int32_t divisorCount() const { return divisor == 0 ? 65536 : divisor; }
};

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
