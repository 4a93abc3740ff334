#pragma once
// The virtual modem's configuration: the S-registers and the switches set by
// the Hayes letter commands (E, Q, V, X, &C, &D).
//
// S-registers, each one byte (0-255):
//   S0  rings before answering (0: never; the modem does not answer)
//   S1  rings counted (stored only)
//   S2  escape character, '+' (43); a value above 127 turns the escape off
//   S3  end-of-line character, CR (13)
//   S4  line-feed character, LF (10)
//   S5  backspace character, BS (8)
//   S6  seconds to wait for a dial tone (stored only)
//   S7  seconds to wait for the connection after dialling, 30; the dialer
//       gives up after 40, so the modem answers "NO ANSWER" before that
//   S8  seconds of a comma pause (stored only)
//   S9, S10, S11, S25, S26  timing values a Hayes modem keeps (stored only)
//   S12 escape guard time in 50ths of a second, 50 (one second); 0 turns
//       the timing off
//   S50 connection protocol (this modem's own): 0 raw unless the remote
//       opens with a telnet negotiation (default), 1 always raw TCP,
//       2 always telnet
// Registers 0-63 can be read and set; any other number is an error.

#include <array>
#include <cstdint>

#include "platform/line_words.h"

namespace kestrel {

namespace sreg {
constexpr int kAutoAnswerRings = 0;
constexpr int kRingCount = 1;
constexpr int kEscapeChar = 2;
constexpr int kEndOfLine = 3;
constexpr int kLineFeed = 4;
constexpr int kBackspace = 5;
constexpr int kDialToneWait = 6;
constexpr int kCarrierWait = 7;
constexpr int kCommaPause = 8;
constexpr int kCarrierDetectTime = 9;
constexpr int kCarrierLossTime = 10;
constexpr int kToneDuration = 11;
constexpr int kGuardTime = 12;
constexpr int kDtrDetectTime = 25;
constexpr int kRtsCtsDelay = 26;
constexpr int kProtocol = 50;
constexpr int kCount = 64;
}  // namespace sreg

// &D: what a drop of DTR does.
enum class DtrMode : uint8_t { Ignore = 0, CommandMode = 1, HangUp = 2, Reset = 3 };

class HayesRegisters {
  public:
    HayesRegisters() { reset(); }

    // Factory settings (ATZ, AT&F).
    void reset();

    // Plain register access; callers check `valid` first.
    static bool valid(int index) { return index >= 0 && index < sreg::kCount; }
    uint8_t get(int index) const { return s_[static_cast<std::size_t>(index)]; }
    void set(int index, uint8_t value) { s_[static_cast<std::size_t>(index)] = value; }

    // Convenience readings of the registers with a meaning.
    uint8_t endOfLine() const { return get(sreg::kEndOfLine); }
    uint8_t lineFeed() const { return get(sreg::kLineFeed); }
    uint8_t backspace() const { return get(sreg::kBackspace); }
    // The escape character, or -1 when the escape is off.
    int escapeChar() const;
    int64_t guardTime_us() const { return int64_t{get(sreg::kGuardTime)} * 20000; }
    int64_t carrierWait_us() const { return int64_t{get(sreg::kCarrierWait)} * 1000000; }
    // S10 in tenths of a second: how long the carrier may be gone before
    // the modem hangs up.
    int64_t carrierLossDelay_us() const { return int64_t{get(sreg::kCarrierLossTime)} * 100000; }
    // S50 (a Transport's value), with values above 2 read as the default.
    Transport protocol() const;

    bool echo = true;                   // E1
    bool quiet = false;                 // Q0
    bool verbose = true;                // V1
    uint8_t resultLevel = 4;            // X4
    bool dcdFollows = true;             // &C1: DCD on only while connected
    DtrMode dtrMode = DtrMode::HangUp;  // &D2
    uint8_t currentRegister = 0;        // the one "AT?" and "AT=v" use

  private:
    std::array<uint8_t, sreg::kCount> s_{};
};

}  // namespace kestrel
