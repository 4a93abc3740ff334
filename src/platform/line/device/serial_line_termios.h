#pragma once
// The `serial:PATH` line: a host serial device (a USB serial adapter, a
// Wi-Fi modem, a real Hayes modem) through termios, so the UART's settings
// reach the real wires.
//
// - Rate: 115200 / divisor as the UART reports it, taken to the nearest
//   speed termios offers between 300 and 115200 (a divisor of 7 gives
//   16457 bit/s, which goes out as 19200).
// - Framing: 5-8 data bits, parity none, odd, even, mark or space (stick
//   parity, CMSPAR), one or two stop bits, all from LCR.
// - DTR and RTS follow MCR; DCD, CTS, DSR and RI are read with TIOCMGET.
// - Raw mode: no echo, no line editing, no character translation, no flow
//   control of any kind (the program does none either), CLOCAL so that the
//   device stays open and readable without carrier. HUPCL is off: DTR is
//   dropped when the program drops it, not because the device was closed.
// - The device is opened without blocking, exclusively (TIOCEXCL, and an
//   flock so a second program sees it is taken).
//
// A device without modem lines, such as a pseudo-terminal (socat, a
// terminal server's pty), answers TIOCMGET with an error: it is then taken
// as a three-wire cable to a peer that is always there, and DCD, CTS and DSR
// read as on. A real port whose cable does not carry DCD can be told the
// same with "serial:PATH,carrier=on": DCD then reads as on whatever the
// line says, while CTS, DSR and RI are still read from the device.
//
// A device that hangs up (unplugged, or a pseudo-terminal whose other end
// closed) is given up: all its lines read as off, what is sent is dropped,
// and it is no longer waited on.
//
// Linux pseudo-terminals keep only the speed: they are always 8 bits
// without parity, whatever is asked, so framing shows only on real ports.
//
// Bytes are never lost while the device is there: what the device does not take at once is queued
// and written as it becomes writable; received bytes are read into a small buffer only when the
// previous ones have been taken, so a program that stops reading leaves them in the kernel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/unique_fd.h"
#include "platform/line/serial_line.h"

struct termios;

namespace kestrel {

// Sets the speed and the framing bits of `tio` for the UART's settings,
// leaving every other flag alone.
void applyLineSettings(termios& tio, const LineSettings& settings);

struct SerialDeviceAddress {
    std::string path;
    bool forceCarrier = false;
    friend bool operator==(const SerialDeviceAddress&, const SerialDeviceAddress&) = default;
};

// Reads "PATH" or "PATH,carrier=on" (the text after "serial:"). An empty
// path or an unknown option gives nothing and one line in `error`.
std::optional<SerialDeviceAddress> parseSerialDeviceAddress(std::string_view text,
                                                            std::string& error);

class SerialDeviceLine final : public SerialLine {
  public:
    // Opens the device; nullptr and one line in `error` when it cannot be
    // used.
    static std::unique_ptr<SerialDeviceLine> open(const SerialDeviceAddress& address,
                                                  std::string& error);
    ~SerialDeviceLine() override;
    SerialDeviceLine(const SerialDeviceLine&) = delete;
    SerialDeviceLine& operator=(const SerialDeviceLine&) = delete;

    std::size_t read(uint8_t* buffer, std::size_t max) override;
    void write(const uint8_t* data, std::size_t count) override;
    void configure(const LineSettings& settings) override;
    void setControl(bool dtr, bool rts) override;
    ModemStatus status() override { return status_; }
    void service() override;
    void addPollFds(std::vector<pollfd>& fds) override;

    // False for a device that has no modem lines (a pseudo-terminal).
    bool hasModemLines() const { return hasModemLines_; }
    // The speed termios was given for the last configure().
    int32_t deviceSpeed_bps() const { return deviceSpeed_bps_; }
    // Bytes queued and not yet taken by the device.
    std::size_t pendingOutput() const { return txQueue_.size() - txSent_; }

    // The termios speed used for a UART speed.
    static int32_t nearestDeviceSpeed(int32_t speed_bps);

  private:
    SerialDeviceLine(UniqueFd fd, bool forceCarrier);

    void readStatus();
    void fillReceive();
    void flushOutput();

    UniqueFd fd_;
    bool forceCarrier_ = false;
    bool hasModemLines_ = true;
    bool gone_ = false;  // the device reported an I/O error: unplugged
    ModemStatus status_;
    int32_t deviceSpeed_bps_ = 0;
    std::array<uint8_t, 1024> rx_{};
    std::size_t rxBegin_ = 0;
    std::size_t rxEnd_ = 0;
    std::vector<uint8_t> txQueue_;
    std::size_t txSent_ = 0;
};

// The line for the text after "serial:"; nullptr and one line on `err`
// ("kestrel: serial:/dev/ttyUSB0: cannot open (No such file or directory)")
// when the device cannot be used.
std::unique_ptr<SerialLine> makeSerialDeviceLine(const std::string& path, std::ostream& err);

}  // namespace kestrel
