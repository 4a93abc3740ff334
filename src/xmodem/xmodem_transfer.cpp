/*
 * Runs an upload or download in two steps, the prompt in selection_ and then the engine, which
 * starts only when prepareTransfer returns true.
 */
#include "xmodem/xmodem_transfer.h"

namespace kestrel {

// Members are built in declaration order, so transfer_ and window_ exist before the parts that are
// handed them.
XmodemTransfer::XmodemTransfer(TerminalState& state, Platform& platform, Clock& clock,
                               DirectVideo& directVideo, Screen& screen, UartDriver& uart,
                               PetsciiDisplay& display)
    : window_(transfer_, state, platform, clock, directVideo, screen, uart, display),
      selection_(transfer_, platform, clock, directVideo, screen, uart, window_),
      sender_(transfer_, platform, clock, uart, window_),
      receiver_(transfer_, platform, clock, uart, display, window_) {}

void XmodemTransfer::upload() {
    if (selection_.prepareTransfer()) sender_.sendFile();
}

void XmodemTransfer::download() {
    if (selection_.prepareTransfer()) receiver_.receiveFile();
}

}  // namespace kestrel
