#pragma once
// The transfers beside the XMODEM of PgUp and PgDn: ZMODEM downloads that
// start by themselves, and the protocol choice of Alt-T (XMODEM, XMODEM-1K,
// YMODEM batch and ZMODEM uploads of a list of files, YMODEM batch
// download), all through the batch window.

#include "batch/batch_window.h"
#include "core/clock.h"
#include "core/terminal_state.h"
#include "display/direct_video.h"
#include "display/petscii_display.h"
#include "display/screen.h"
#include "platform/platform.h"
#include "serial/uart_driver.h"
#include "zmodem/zmodem_receiver.h"

namespace kestrel {

class BatchTransfer {
  public:
    BatchTransfer(TerminalState& state, Platform& platform, Clock& clock, DirectVideo& directVideo,
                  Screen& screen, UartDriver& uart, PetsciiDisplay& display);

    // The received stream held a ZRQINIT: the download runs over the
    // terminal screen, which comes back afterwards.
    void zmodemAutoDownload();

    BatchWindow& window() { return window_; }
    ZmodemReceiver& zmodemReceiver() { return zmodemReceiver_; }

  private:
    Screen& screen_;
    BatchWindow window_;
    ZmodemReceiver zmodemReceiver_;
};

}  // namespace kestrel
