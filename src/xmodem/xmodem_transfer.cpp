#include "xmodem/xmodem_transfer.h"

namespace kestrel {

XmodemTransfer::XmodemTransfer(TerminalState& state, Platform& platform, Clock& clock,
                               DirectVideo& directVideo, Screen& screen, UartDriver& uart,
                               PetsciiDisplay& display)
    : state_(state),
      platform_(platform),
      clock_(clock),
      directVideo_(directVideo),
      screen_(screen),
      uart_(uart),
      display_(display) {}

void XmodemTransfer::xmodemUpload() {}

void XmodemTransfer::xmodemDownload() {}

}  // namespace kestrel
