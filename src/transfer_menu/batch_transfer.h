#pragma once
// The transfers beside the XMODEM of PgUp and PgDn: ZMODEM downloads that
// start by themselves, and the protocol choice of Alt-T (XMODEM, XMODEM-1K,
// YMODEM batch and ZMODEM uploads of a list of files, YMODEM batch
// download), all but XMODEM through the batch window.

#include <vector>

#include "core/clock.h"
#include "display/direct_video.h"
#include "display/petscii_display.h"
#include "display/screen.h"
#include "platform/platform.h"
#include "serial/uart_driver.h"
#include "transfer/batch_window.h"
#include "transfer/transfer_folders.h"
#include "xmodem/xmodem_transfer.h"
#include "ymodem/ymodem_receiver.h"
#include "ymodem/ymodem_sender.h"
#include "zmodem/zmodem_receiver.h"
#include "zmodem/zmodem_sender.h"

namespace kestrel {

enum class UploadProtocol { Xmodem1k, Ymodem, Zmodem };

class BatchTransfer {
  public:
    BatchTransfer(Platform& platform, Clock& clock, DirectVideo& directVideo, Screen& screen,
                  UartDriver& uart, PetsciiDisplay& display, XmodemTransfer& xmodem);

    // The received stream held a ZRQINIT: the download runs over the
    // terminal screen, which comes back afterwards.
    void zmodemAutoDownload();
    // The folders downloads go to and uploads come from.
    void setFolders(const TransferFolders* folders);
    // Alt-T: the protocol choice, the list of files for an upload, and the
    // transfer. The caller saves and restores the screen around it.
    void chooseTransfer();
    // An upload of files (paths as typed) with the window drawn first.
    void upload(UploadProtocol protocol, const std::vector<Text>& names);

    BatchWindow& window() { return window_; }
    ZmodemReceiver& zmodemReceiver() { return zmodemReceiver_; }
    YmodemReceiver& ymodemReceiver() { return ymodemReceiver_; }

  private:
    // The choice's key: '1' to '5', or 0 for Esc.
    char askProtocol();
    // Names typed at the upload prompt, one at a time, until an empty one;
    // `most` names at most. The paths come back inside the upload folder.
    std::vector<Text> askFileList(std::size_t most);
    // The carrier is there; otherwise a note and false.
    bool carrierPresent();

    Platform& platform_;
    Clock& clock_;
    DirectVideo& directVideo_;
    Screen& screen_;
    UartDriver& uart_;
    XmodemTransfer& xmodem_;
    const TransferFolders* folders_ = nullptr;
    BatchWindow window_;
    ZmodemReceiver zmodemReceiver_;
    ZmodemSender zmodemSender_;
    YmodemReceiver ymodemReceiver_;
    YmodemSender ymodemSender_;
};

}  // namespace kestrel
