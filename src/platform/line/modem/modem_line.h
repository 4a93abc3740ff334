#pragma once
// The virtual Hayes modem as a serial line: what the terminal sends is either
// a command to the modem or, while online, data for the remote system.
//
// States:
//   Command        on hook; bytes are echoed (E1) and gathered into "AT" lines
//   Dialling       after ATD: the connection is being made; any byte from the
//                  terminal abandons the call with "NO CARRIER"
//   Online         bytes pass both ways; DCD is on; "+++" framed by guard
//                  times (S12) of silence leads to OnlineCommand with "OK"
//   OnlineCommand  commands again while the connection stays; ATO returns,
//                  ATH0 hangs up. Received data waits in the connection.
//
// A dial reports its result ("CONNECT 2400", "NO CARRIER", "BUSY",
// "NO ANSWER") no sooner than kDialReportDelay_us after the terminal has
// taken the echo of the command. A real modem needs seconds to dial; a
// program that reads the echo until the line goes quiet, as the dialer
// does, would otherwise take the result for more echo and miss it.
//   refused, unresolved, unreachable, no such number   NO CARRIER
//   accepted and closed again before the report        BUSY
//   not connected within S7 seconds                    NO ANSWER
//
// Hanging up from either side (ATH0, DTR dropped under &D2 or &D3, the
// remote closing) drops DCD and closes the connection; DTR and the remote
// also send "NO CARRIER" (ATH0 answers "OK"). Data the remote sent before it
// closed is passed on first, with DCD still on: it drops when the terminal
// has taken the last of that data and comes back for the next byte, so the
// program finds every byte in its receiver before it sees the carrier go.
//
// CONNECT reports the speed the UART is set to (configure()).

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/host_clock.h"
#include "platform/line/modem/hayes_command_buffer.h"
#include "platform/line/modem/hayes_escape_detector.h"
#include "platform/line/modem/hayes_interpreter.h"
#include "platform/line/modem/hayes_registers.h"
#include "platform/line/modem/modem_connection.h"
#include "platform/line/modem/phone_book.h"
#include "platform/line/serial_line.h"

namespace kestrel {

class ModemLine final : public SerialLine {
  public:
    enum class State : uint8_t { Command, Dialling, Online, OnlineCommand };

    ModemLine(HostClock& clock, std::unique_ptr<ModemConnection> connection, PhoneBook phoneBook);

    std::size_t read(uint8_t* buffer, std::size_t max) override;
    void write(const uint8_t* data, std::size_t count) override;
    void configure(const LineSettings& settings) override;
    void setControl(bool dtr, bool rts) override;
    ModemStatus status() override;
    void service() override;
    void addPollFds(std::vector<pollfd>& fds) override;
    int64_t nextDeadline_us() override;
    bool supportsFullSpeed() const override { return true; }
    bool readyToSend() override { return connection_->readyToSend(); }

    State state() const { return state_; }
    const HayesRegisters& registers() const { return registers_; }

    static constexpr int64_t kDialReportDelay_us = 1'000'000;

  private:
    bool connected() const { return state_ == State::Online || state_ == State::OnlineCommand; }
    void commandByte(uint8_t byte);
    void runLine(const HayesCommandBuffer::Line& line);
    void startDial(const std::string& dialString);
    void serviceDial(int64_t now_us);
    void serviceOnline(int64_t now_us);
    // When a decided dial result may be reported.
    int64_t dialReportTime_us() const;
    void goOnline(int64_t now_us);
    // Closes the connection and returns to command mode, saying nothing.
    void hangUp();
    void dtrDropped();
    void sendResult(HayesResult result);
    void sendText(const std::string& text);

    HostClock& clock_;
    std::unique_ptr<ModemConnection> connection_;
    PhoneBook phoneBook_;
    HayesRegisters registers_;
    HayesInterpreter interpreter_{registers_};
    HayesCommandBuffer commands_;
    HayesEscapeDetector escape_;
    LineSettings settings_;
    State state_ = State::Command;
    bool dtr_ = false;

    std::string toTerminal_;  // echo and results not yet read
    // After the remote closed: where its last data ends in toTerminal_.
    // DCD stays on until the terminal has taken it and asks for more, and
    // then for S10 (the carrier-loss delay) before NO CARRIER follows, so
    // the terminal sees the remote's last bytes with the carrier still up.
    std::optional<std::size_t> remoteDataEnd_;
    std::optional<int64_t> carrierDropAt_us_;
    std::size_t toTerminalRead_ = 0;  // how much of it has been read
    int64_t quietSince_us_ = 0;       // when the terminal took the last of it

    int64_t dialStart_us_ = 0;
    std::optional<HayesResult> dialResult_;  // decided, not yet reported
};

// The modem over real TCP/telnet connections, with the phone book at
// `phoneBookPath` (none when empty; problems with it reported on `err`).
std::unique_ptr<SerialLine> makeModemLine(HostClock& clock, std::ostream& err,
                                          const std::string& phoneBookPath);

}  // namespace kestrel
