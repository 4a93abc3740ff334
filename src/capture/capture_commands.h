#pragma once
// The commands that keep what the BBS sent: Alt-W starts a capture of the
// session into a file (the name asked in the transfer prompt's box) or
// stops the one that runs; Alt-V and Shift-F12 save the screen as a PETSCII
// .seq file that draws it again. Each ends with a short notice that names
// the file.

#include "capture/session_capture.h"
#include "core/terminal_state.h"
#include "display/pen.h"
#include "display/screen.h"
#include "platform/platform.h"
#include "transfer/transfer_folders.h"
#include "xmodem/file_selection.h"

namespace kestrel {

class CaptureCommands {
  public:
    static constexpr const char* kCapturePrompt = " Capture File:";
    // Screen files are numbered in the current directory.
    static constexpr const char* kSeqNamePrefix = "kestrel-";
    static constexpr int kMaxSeqFiles = 999;

    // A capture's name is taken in the download folder of `folders`.
    CaptureCommands(TerminalState& state, Platform& platform, Screen& screen, const PenKeeper& pen,
                    FileSelection& names, const TransferFolders& folders, SessionCapture& capture);

    void toggleCapture();
    void saveScreenSeq();

    // The terminal loop shows `received`: it goes to the capture file too.
    // A failed write stops the capture and says so.
    void record(const Text& received);

  private:
    void notice(const Text& text);
    Text freeSeqName();

    TerminalState& state_;
    Platform& platform_;
    Screen& screen_;
    const PenKeeper& pen_;
    FileSelection& names_;
    const TransferFolders& folders_;
    SessionCapture& capture_;
    // The name as typed, for the notices.
    Text typedName_;
};

}  // namespace kestrel
