#pragma once
// The Hayes command interpreter: one command line in (the text after "AT",
// without the end-of-line character), what the modem must do and say out.
// It reads and sets the S-registers and switches; it knows nothing of
// sockets, clocks or the serial port.
//
// Commands (letters in either case, blanks ignored, several per line; a
// missing number counts as 0):
//   A       answer: there is never a call to answer, so "NO CARRIER"
//   D...    dial; the rest of the line is the dial string (an optional T or P
//           right after the D is the tone/pulse choice and is dropped)
//   E0 E1   command echo off / on
//   H0 H1   hang up / (off hook: nothing to do)
//   I0      identification
//   L0-3 M0-3  speaker volume and mode (no speaker: accepted)
//   O0 O1   back online
//   P T     pulse / tone dialling default (accepted)
//   Q0 Q1   result codes shown / quiet
//   Sn      select register n; Sn? read it; Sn=v set it; ? and =v alone use
//           the register last selected
//   V0 V1   numeric / verbose result codes
//   X0-X4   result set: X0 plain "CONNECT", no "BUSY"/"NO ANSWER"; X1, X2 add
//           the speed; X3, X4 add "BUSY" and "NO ANSWER"
//   Z       reset to factory settings and hang up; the rest of the line is
//           not read
//   &C0 &C1 DCD always on / DCD follows the connection
//   &D0-3   DTR drop ignored / to command mode / hangs up / hangs up and resets
//   &F      factory settings, without hanging up
// Anything else, or a number out of range, gives "ERROR"; the commands before
// it on the line have taken effect.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/line/modem/hayes_registers.h"

namespace kestrel {

// The values are the numeric result codes (V0).
enum class HayesResult : uint8_t {
    Ok = 0,
    Connect = 1,
    Ring = 2,
    NoCarrier = 3,
    Error = 4,
    NoDialtone = 6,
    Busy = 7,
    NoAnswer = 8,
};

struct HayesOutcome {
    enum class Next : uint8_t {
        Result,  // report `result` and stay in command mode
        Dial,    // dial `dialString`; the dial reports its own result
        Online,  // return to the connection (or "NO CARRIER" without one)
    };
    std::string text;     // information lines (I, S?), ready to send
    bool hangUp = false;  // end any connection before going on (H0, Z)
    Next next = Next::Result;
    HayesResult result = HayesResult::Ok;
    std::string dialString;
};

class HayesInterpreter {
  public:
    explicit HayesInterpreter(HayesRegisters& registers) : registers_(registers) {}

    // Carries out one command line, the text after "AT".
    HayesOutcome execute(std::string_view line);

    // A result code as the modem sends it now (V, Q, X, S3, S4); empty when
    // quiet. `speed_bps` is the speed CONNECT reports.
    std::string resultText(HayesResult result, int32_t speed_bps) const;

    static constexpr const char* kIdentification = "KESTREL VIRTUAL MODEM";

  private:
    // One information line in the current result form.
    std::string infoLine(std::string_view text) const;

    HayesRegisters& registers_;
};

}  // namespace kestrel
