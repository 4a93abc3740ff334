#pragma once
// XMODEM upload and download of one file per transfer: the file-name prompt
// and start sequence, the transfer window with its progress and messages,
// the sender (128-byte blocks, checksum or CRC as the receiver chooses) and
// the receiver (CRC first with a fall-back to checksum, 128- and 1024-byte
// blocks), and the common end of every transfer.
//
// Both engines are one busy polling loop on the main flow, timed with the
// program's centisecond clock. The caller (PgUp / PgDn) hides the block
// cursor, saves the whole screen with its state, sets transferMode to kUpload
// or kDownloadCrc, calls upload / download, and after
// the return restores the screen with its state.

#include <cstdint>

#include "core/clock.h"
#include "core/terminal_state.h"
#include "display/direct_video.h"
#include "display/petscii_display.h"
#include "display/screen.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "serial/uart_driver.h"
#include "xmodem/file_selection.h"
#include "xmodem/transfer_state.h"
#include "xmodem/transfer_window.h"
#include "xmodem/xmodem_receiver.h"
#include "xmodem/xmodem_sender.h"

namespace kestrel {

class XmodemTransfer {
  public:
    XmodemTransfer(TerminalState& state, Platform& platform, Clock& clock, DirectVideo& directVideo,
                   Screen& screen, UartDriver& uart, PetsciiDisplay& display);

    void upload();
    void download();

    TransferState& transfer() { return transfer_; }
    const TransferState& transfer() const { return transfer_; }
    xmodem::TransferMode transferMode() const { return transfer_.transferMode; }
    void setTransferMode(xmodem::TransferMode mode) { transfer_.transferMode = mode; }

    TransferWindow& window() { return window_; }
    FileSelection& fileSelection() { return selection_; }
    XmodemSender& sender() { return sender_; }
    XmodemReceiver& receiver() { return receiver_; }

  private:
    TransferState transfer_;
    TransferWindow window_;
    FileSelection selection_;
    XmodemSender sender_;
    XmodemReceiver receiver_;
};

}  // namespace kestrel
