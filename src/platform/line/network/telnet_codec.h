#pragma once
// A telnet client's byte filter (RFC 854), with no sockets: bytes received
// from the network go in, data bytes and negotiation replies come out; data
// to send goes in, the escaped stream comes out.
//
// What this client agrees to:
//   BINARY (0)         both ways: our side sends binary, the server's too;
//   ECHO (1)           the server's only (the server echoes what we type);
//   SUPPRESS-GO-AHEAD  both ways;
//   TERMINAL-TYPE (24) ours: answers SEND with IS "PETSCII";
//   NAWS (31)          ours: reports a 40 x 25 window.
// Every other option is refused. Option state follows the "Q method" of
// RFC 1143 (NO, YES, WANTNO, WANTYES with a one-deep queue), so a request is
// answered once, an answer is never answered, and no negotiation can loop.
//
// Data rules: 0xFF is doubled (IAC IAC) in both directions. While a
// direction is not binary, CR travels as CR NUL (a received CR NUL becomes
// CR; a CR we send gets a NUL after it); CR LF passes unchanged.
//
// Three modes, the transports of a network line, so a caller can make the
// raw/telnet choice explicit:
//   Raw     every byte is data both ways, nothing is interpreted;
//   Telnet  the rules above;
//   Detect  raw, unless the very first bytes received are IAC followed by a
//           command byte (240-254): then the codec turns to Telnet at that
//           IAC and the negotiation is processed. A stream whose first byte
//           is anything else stays raw for good. Servers that are telnet
//           servers open with negotiation; raw servers never send IAC WILL...
// setMode() switches at any byte boundary: the next byte received (or sent)
// is handled by the new mode, nothing already decoded is lost or repeated.
//
// The codec is byte-at-a-time internally: input may be split anywhere (in
// the middle of a command, a subnegotiation or a CR NUL pair).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/line_words.h"

namespace kestrel {

namespace telnet {
constexpr uint8_t kSe = 240;
constexpr uint8_t kNop = 241;
constexpr uint8_t kDataMark = 242;
constexpr uint8_t kBreak = 243;
constexpr uint8_t kGoAhead = 249;
constexpr uint8_t kSb = 250;
constexpr uint8_t kWill = 251;
constexpr uint8_t kWont = 252;
constexpr uint8_t kDo = 253;
constexpr uint8_t kDont = 254;
constexpr uint8_t kIac = 255;

constexpr uint8_t kOptBinary = 0;
constexpr uint8_t kOptEcho = 1;
constexpr uint8_t kOptSuppressGoAhead = 3;
constexpr uint8_t kOptTerminalType = 24;
constexpr uint8_t kOptNaws = 31;

// TERMINAL-TYPE subnegotiation codes.
constexpr uint8_t kTtypeIs = 0;
constexpr uint8_t kTtypeSend = 1;
}  // namespace telnet

class TelnetCodec {
  public:
    // One side of one option, as RFC 1143 keeps it.
    enum class OptionState : uint8_t { No, Yes, WantNo, WantYes };

    explicit TelnetCodec(Transport mode = Transport::Telnet);

    // Starts over for a new connection in `mode`: every option back to NO,
    // parser and detection state cleared.
    void reset(Transport mode);
    // Switches mode between two bytes (see above). Option state is kept.
    void setMode(Transport mode);
    // The mode now; Detect turns into Raw or Telnet once the opening bytes
    // have decided it.
    Transport mode() const { return mode_; }

    // Decodes bytes received from the network: data bytes are appended to
    // `data`, bytes to send back to the server (negotiation answers) to
    // `replies`. In Raw mode every byte is data.
    void receive(const uint8_t* bytes, std::size_t count, std::vector<uint8_t>& data,
                 std::vector<uint8_t>& replies);

    // Encodes data for the network, appending to `out`: IAC doubled, CR
    // followed by NUL while our side is not binary. Raw mode copies.
    void encode(const uint8_t* bytes, std::size_t count, std::vector<uint8_t>& out) const;

    // The server sent a Synch (TCP urgent data): data bytes are dropped
    // until the Data Mark (IAC DM) that ends it; commands are still obeyed
    // (RFC 854). The mark itself is never data.
    void beginSynch() { synch_ = true; }
    bool inSynch() const { return synch_; }

    // Appends the client's own opening requests: DO and WILL for BINARY and
    // SUPPRESS-GO-AHEAD. Optional: a server that negotiates first gets the
    // same agreement from the answers alone. Telnet mode only.
    void requestPreferredOptions(std::vector<uint8_t>& out);

    // What the server has agreed to do (him) and what we do (us).
    OptionState remoteState(uint8_t option) const { return him_[option]; }
    OptionState localState(uint8_t option) const { return us_[option]; }
    bool remoteBinary() const { return him_[telnet::kOptBinary] == OptionState::Yes; }
    bool localBinary() const { return us_[telnet::kOptBinary] == OptionState::Yes; }
    bool remoteEcho() const { return him_[telnet::kOptEcho] == OptionState::Yes; }

    // What TERMINAL-TYPE and NAWS report.
    static constexpr const char* kTerminalType = "PETSCII";
    static constexpr uint16_t kWindowColumns = 40;
    static constexpr uint16_t kWindowRows = 25;
    // Longest subnegotiation kept; the rest of a longer one is ignored.
    static constexpr std::size_t kMaxSubnegotiation = 64;

  private:
    enum class Parse : uint8_t {
        Data,       // ordinary bytes
        Iac,        // after IAC
        Option,     // after IAC WILL/WONT/DO/DONT: the option byte follows
        Sub,        // inside IAC SB ... : collecting
        SubIac,     // inside a subnegotiation, after IAC
        DetectIac,  // Detect mode: the first byte was IAC, deciding
    };

    void receiveByte(uint8_t byte, std::vector<uint8_t>& data, std::vector<uint8_t>& replies);
    void dataByte(uint8_t byte, std::vector<uint8_t>& data);
    void command(uint8_t verb, uint8_t option, std::vector<uint8_t>& replies);
    void subnegotiation(std::vector<uint8_t>& replies);

    // RFC 1143 handlers for a received WILL/WONT (the server's side) and
    // DO/DONT (our side).
    void receivedWill(uint8_t option, std::vector<uint8_t>& replies);
    void receivedWont(uint8_t option, std::vector<uint8_t>& replies);
    void receivedDo(uint8_t option, std::vector<uint8_t>& replies);
    void receivedDont(uint8_t option, std::vector<uint8_t>& replies);
    bool receivedOffer(OptionState& state, bool& queue, uint8_t option, bool allowed, uint8_t agree,
                       uint8_t refuse, std::vector<uint8_t>& replies);
    void receivedRefusal(OptionState& state, bool& queue, uint8_t option, uint8_t agree,
                         uint8_t refuse, std::vector<uint8_t>& replies);
    // Asks for an option to be enabled, through the same state machine.
    void askRemote(uint8_t option, std::vector<uint8_t>& out);
    void askLocal(uint8_t option, std::vector<uint8_t>& out);
    // Called when our side of an option has just become YES.
    void localEnabled(uint8_t option, std::vector<uint8_t>& replies);

    static bool remoteAllowed(uint8_t option);
    static bool localAllowed(uint8_t option);
    static void send(std::vector<uint8_t>& out, uint8_t verb, uint8_t option);
    static void sendSubnegotiation(std::vector<uint8_t>& out, uint8_t option,
                                   const std::vector<uint8_t>& payload);

    Transport mode_ = Transport::Telnet;
    Parse parse_ = Parse::Data;
    bool detectPending_ = false;  // Detect mode: no byte received yet
    uint8_t verb_ = 0;            // WILL/WONT/DO/DONT awaiting its option
    bool crPending_ = false;      // the last data byte was a CR (not binary)
    std::vector<uint8_t> sub_;    // option byte and payload of an SB
    bool subOverflow_ = false;
    bool synch_ = false;
    std::array<OptionState, 256> him_{};
    std::array<OptionState, 256> us_{};
    // RFC 1143 queue bits: true = OPPOSITE queued.
    std::array<bool, 256> himQueue_{};
    std::array<bool, 256> usQueue_{};
};

}  // namespace kestrel
