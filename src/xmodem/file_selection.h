#pragma once
// The start of every transfer: the file-name prompt, the tests against the
// file system, opening (upload) or creating (download) the file, the
// transfer window and the carrier test.

#include "core/clock.h"
#include "core/terminal_state.h"
#include "display/direct_video.h"
#include "display/screen.h"
#include "platform/platform.h"
#include "serial/uart_driver.h"
#include "transfer/transfer_folders.h"
#include "xmodem/transfer_state.h"
#include "xmodem/transfer_window.h"

namespace kestrel {

class FileSelection {
  public:
    // The longest name the prompt takes, and how many of its characters the
    // input field shows.
    static constexpr int kMaxNameLength = 63;
    static constexpr int kFieldWidth = 23;

    FileSelection(TransferState& transfer, Platform& platform, Clock& clock,
                  DirectVideo& directVideo, Screen& screen, UartDriver& uart,
                  TransferWindow& window);

    // True when the file is open, the window drawn and the carrier present.
    bool prepareTransfer();
    void askFileName();
    // The same prompt box with another 14-character prompt and, on the line
    // below, the folder the name is taken in (none when empty): the name
    // typed, empty after Esc or an empty Enter.
    Text askName(const Text& prompt, const Text& folder);
    // 1: the file already exists; 2: a bad name.
    void showFileError(int code);
    // The folders the names typed at the prompt are taken in; none: the
    // current directory.
    void setFolders(const TransferFolders* folders) { folders_ = folders; }

  private:
    bool openDownloadFile();
    bool openUploadFile();
    void showFolder(const Text& folder);

    TransferState& transfer_;
    Platform& platform_;
    Clock& clock_;
    DirectVideo& directVideo_;
    Screen& screen_;
    UartDriver& uart_;
    TransferWindow& window_;
    const TransferFolders* folders_ = nullptr;
};

}  // namespace kestrel
