/*
 * Runs a ZMODEM download over the terminal between saving and restoring the screen, so the
 * session's picture returns afterwards.
 */
#include "batch/batch_transfer.h"

namespace kestrel {

// window_ must stay declared before zmodemReceiver_, whose constructor is handed it.
BatchTransfer::BatchTransfer(TerminalState& state, Platform& platform, Clock& clock,
                             DirectVideo& directVideo, Screen& screen, UartDriver& uart,
                             PetsciiDisplay& display)
    : screen_(screen),
      window_(platform, clock, directVideo, screen, uart, display),
      zmodemReceiver_(platform, clock, uart, display, window_) {
    (void)state;
}

void BatchTransfer::zmodemAutoDownload() {
    screen_.drawCursor(0);
    screen_.saveScreen(true);
    zmodemReceiver_.receiveBatch();
    screen_.restoreScreen(true);
}

}  // namespace kestrel
