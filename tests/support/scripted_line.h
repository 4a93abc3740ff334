#pragma once
// An in-process peer behind an emulated UART, for tests: it hands the UART
// queued bytes (at once, or from a given host-clock time on), records what
// the UART sends with the time it left the shift register, lets the test
// set the modem status inputs, and records DTR/RTS changes and the line
// settings the UART reported.
//
// The inputs start as a connected modem would hold them: DCD, CTS and DSR
// on, RI off. A responder, when set, sees every byte sent and may queue an
// answer (a protocol peer written as a small function).

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/line/serial_line.h"
#include "platform/types.h"

namespace kestrel {

class ScriptedLine : public SerialLine {
  public:
    struct SentByte {
        int64_t at_us = 0;
        uint8_t byte = 0;
    };
    struct ControlChange {
        int64_t at_us = 0;
        bool dtr = false;
        bool rts = false;
    };
    using Responder = std::function<void(ScriptedLine& line, uint8_t byte)>;

    explicit ScriptedLine(HostClock& clock) : clock_(clock) {}

    // --- the receive side (what the terminal will read) ---
    void queueReceive(const Text& bytes);
    // Available to the UART from host-clock time `at_us` on; the byte then
    // shows in RBR one character time later (or later, behind earlier ones).
    void queueReceiveAt(int64_t at_us, const Text& bytes);
    // Bytes the UART has not taken yet (timed ones included).
    std::size_t pendingReceive() const { return receive_.size(); }

    // --- the send side (what the terminal sent) ---
    const Text& sent() const { return sent_; }
    // What was sent so far, and forgets it.
    Text takeSent();
    const std::vector<SentByte>& sentLog() const { return sentLog_; }
    void setResponder(Responder responder) { responder_ = std::move(responder); }

    // --- modem status inputs ---
    void setStatus(const ModemStatus& status) { status_ = status; }
    void setCarrier(bool on) { status_.dcd = on; }
    // The far end hangs up behind its last queued byte: carrier drops when
    // the UART comes back for more and finds nothing, as the real lines do.
    void hangUpWhenDrained() { hangUpWhenDrained_ = true; }
    void setCts(bool on) { status_.cts = on; }
    void setDsr(bool on) { status_.dsr = on; }
    void setRing(bool on) { status_.ri = on; }

    // --- full speed ---
    // A line that is a host stream (a socket), which the pace register may
    // run at full speed; off, the line stands for a wire with a real rate.
    void setFullSpeedCapable(bool on) { fullSpeedCapable_ = on; }
    // While false, the UART holds what it would send (a peer whose window
    // is full).
    void setReadyToSend(bool on) { readyToSend_ = on; }

    // --- outputs the UART drives ---
    bool dtr() const { return dtr_; }
    bool rts() const { return rts_; }
    const std::vector<ControlChange>& controlChanges() const { return controlChanges_; }
    const LineSettings& settings() const { return settings_; }
    // Every configure() call, in order (the UART reports only changes).
    const std::vector<LineSettings>& settingsLog() const { return settingsLog_; }

    // --- SerialLine ---
    std::size_t read(uint8_t* buffer, std::size_t max) override;
    void write(const uint8_t* data, std::size_t count) override;
    void configure(const LineSettings& settings) override;
    void setControl(bool dtr, bool rts) override;
    ModemStatus status() override { return status_; }
    int64_t nextDeadline_us() override;
    bool supportsFullSpeed() const override { return fullSpeedCapable_; }
    bool readyToSend() override { return readyToSend_; }

  private:
    struct Pending {
        int64_t at_us = 0;
        uint8_t byte = 0;
    };
    HostClock& clock_;
    std::deque<Pending> receive_;
    Text sent_;
    std::vector<SentByte> sentLog_;
    Responder responder_;
    ModemStatus status_{true, true, true, false};
    bool hangUpWhenDrained_ = false;
    bool fullSpeedCapable_ = true;
    bool readyToSend_ = true;
    bool dtr_ = false;
    bool rts_ = false;
    std::vector<ControlChange> controlChanges_;
    LineSettings settings_;
    std::vector<LineSettings> settingsLog_;
};

}  // namespace kestrel
