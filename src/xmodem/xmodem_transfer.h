#pragma once
// XMODEM upload and download of one file per transfer: the file-name prompt
// and start sequence, the transfer window with its progress and messages,
// the sender (128-byte blocks, checksum or CRC as the receiver chooses) and
// the receiver (CRC first with a fall-back to checksum, 128- and 1024-byte
// blocks), and the common end of every transfer.
//
// Both engines are one busy polling loop on the main flow, timed with the
// program's centisecond clock. The caller (PgUp / PgDn) hides the block
// cursor, saves the whole screen with its state, sets transferMode to 1
// (upload) or -2 (download), calls xmodemUpload / xmodemDownload, and after
// the return restores the screen with its state.

#include <cstdint>

#include "core/clock.h"
#include "core/terminal_state.h"
#include "display/direct_video.h"
#include "display/petscii_display.h"
#include "display/screen.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "serial/uart_driver.h"

namespace kestrel {

// The state the transfer shares with its caller and its window.
struct TransferState {
    int16_t transferMode = 0;        // 1 upload, -2 download in CRC mode, -1 in checksum mode
    int32_t blockNumber = 0;         // sender: blocks sent; receiver: the block awaited
    Centiseconds transferStart = 0;  // the time the window's clock measures from
    Text fileName;                   // as typed; empty when the prompt was left without one
    FileHandle file = 0;             // the open transfer file, 0 when none
    int16_t errorCount = 0;          // error-type messages since the window was drawn
};

class XmodemTransfer {
  public:
    XmodemTransfer(TerminalState& state, Platform& platform, Clock& clock, DirectVideo& directVideo,
                   Screen& screen, UartDriver& uart, PetsciiDisplay& display);

    void xmodemUpload();
    void xmodemDownload();

    TransferState& transfer() { return transfer_; }
    const TransferState& transfer() const { return transfer_; }
    int16_t transferMode() const { return transfer_.transferMode; }
    void setTransferMode(int16_t mode) { transfer_.transferMode = mode; }

  private:
    TerminalState& state_;
    Platform& platform_;
    Clock& clock_;
    DirectVideo& directVideo_;
    Screen& screen_;
    UartDriver& uart_;
    PetsciiDisplay& display_;
    TransferState transfer_;
};

}  // namespace kestrel
