#pragma once
// The automatic dialer behind Alt-D: asks for a number, then dials it with
// "ATDT" over and over until the modem's reply contains "CONNECT", showing the
// attempt count, the seconds of the current attempt and the last reply.
//
// The caller hides the block cursor and saves the whole screen with its state
// before runDialer and restores both afterwards.

#include <cstdint>

#include "core/clock.h"
#include "core/terminal_state.h"
#include "display/direct_video.h"
#include "display/petscii_display.h"
#include "display/screen.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "serial/uart_driver.h"

namespace kestrel {

class AutoDialer {
  public:
    // The longest number the entry takes.
    static constexpr int kMaxNumberLength = 18;

    AutoDialer(TerminalState& state, Platform& platform, Clock& clock, DirectVideo& directVideo,
               Screen& screen, UartDriver& uart, PetsciiDisplay& display);

    void runDialer();

    // The last number entered; kept across calls, also after Esc.
    const Text& dialNumber() const { return dialNumber_; }

  private:
    TerminalState& state_;
    Platform& platform_;
    Clock& clock_;
    DirectVideo& directVideo_;
    Screen& screen_;
    UartDriver& uart_;
    PetsciiDisplay& display_;
    Text dialNumber_;
};

}  // namespace kestrel
