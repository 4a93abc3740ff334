#pragma once
// The transfer window: its labels, the time / speed / position values, the
// four-line messages area with the error counter, and the end of every
// transfer (file closed, an empty download deleted, and after a failure the
// alarm, the wait for a quiet line and four CANs; then the host is told the
// transfer ended, see HostMarks).

#include <cstdint>

#include "core/clock.h"
#include "core/terminal_state.h"
#include "display/direct_video.h"
#include "display/petscii_display.h"
#include "display/screen.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "serial/uart_driver.h"
#include "xmodem/transfer_state.h"

namespace kestrel {

class TransferWindow {
  public:
    TransferWindow(TransferState& transfer, TerminalState& state, Platform& platform, Clock& clock,
                   DirectVideo& directVideo, Screen& screen, UartDriver& uart,
                   PetsciiDisplay& display);

    void drawTransferWindow();
    void showProgress(int32_t position);
    void showStatusMessage(int16_t code);
    // showStatusMessage, and for a negative code the end of the transfer.
    void reportStatus(int16_t code);

    // The stored message of a status code (before the case step); empty for
    // an unknown code.
    Text statusMessage(int16_t code) const;

  private:
    void endTransfer(int16_t code);
    void waitForQuietLine();

    TransferState& transfer_;
    TerminalState& state_;
    Platform& platform_;
    Clock& clock_;
    DirectVideo& directVideo_;
    Screen& screen_;
    UartDriver& uart_;
    PetsciiDisplay& display_;
};

}  // namespace kestrel
