/*
 * Turns the session capture on and off, passes received text to it, and saves the screen as a
 * numbered file. Starting a capture borrows the screen for the name prompt, so the screen is saved
 * first and restored before the notice appears. capture_.active() decides which way the toggle
 * goes, and typedName_ holds the name for the closing notice.
 */
#include "capture/capture_commands.h"

#include <algorithm>
#include <cstdio>

#include "capture/screen_seq.h"
#include "core/trapped.h"

namespace kestrel {

namespace {

constexpr Centiseconds kNoticeTime_cs = 200;
constexpr int kBadName = 2;  // the prompt's "Error: Bad filename"

}  // namespace

CaptureCommands::CaptureCommands(TerminalState& state, Platform& platform, Screen& screen,
                                 const PenKeeper& pen, FileSelection& names,
                                 const TransferFolders& folders, SessionCapture& capture)
    : state_(state),
      platform_(platform),
      screen_(screen),
      pen_(pen),
      names_(names),
      folders_(folders),
      capture_(capture) {}

void CaptureCommands::toggleCapture() {
    screen_.drawCursor(CursorDraw::Hide);
    if (capture_.active()) {
        capture_.stop();
        notice("Capture closed: " + typedName_);
        return;
    }
    screen_.saveScreen(true);
    // What the BBS sent is kept where downloads go.
    const Text name = names_.askName(kCapturePrompt, folders_.downloadFolder());
    if (name.empty()) {
        screen_.restoreScreen(true);
        return;
    }
    if (!capture_.start(folders_.downloadPath(name))) {
        names_.showFileError(kBadName);
        screen_.restoreScreen(true);
        return;
    }
    screen_.restoreScreen(true);
    // Set only after the start succeeded, so a cancelled or failed prompt leaves the old name
    // alone.
    typedName_ = name;
    notice("Capturing to " + name);
}

void CaptureCommands::record(const Text& received) {
    if (capture_.active() && !capture_.record(received)) {
        screen_.drawCursor(CursorDraw::Hide);
        screen_.showMessage("Capture stopped: cannot write", box::kWarning, kNoticeTime_cs);
        screen_.blinkSoon();
    }
}

void CaptureCommands::saveScreenSeq() {
    // The block cursor is not part of the picture.
    screen_.drawCursor(CursorDraw::Hide);
    SeqScreen seq;
    const uint8_t* text = platform_.video.textMemory();
    std::copy(text, text + seq.cells.size(), seq.cells.begin());
    seq.charset = state_.charset;
    const Pen& pen = pen_.pen();
    seq.background = pen.background;
    seq.foreground = pen.foreground;
    seq.reverse = pen.reverse;
    seq.cursorRow = screen_.cursor().row;
    seq.cursorCol = screen_.cursor().col;
    const Text bytes = screenToSeq(seq);

    Dos& dos = platform_.dos;
    const Text name = freeSeqName();
    FileHandle file = 0;
    bool written = false;
    // Opening and writing share one trapped call. The handle lives outside it and is set by
    // reference, so a file opened before a failed write can still be closed below.
    const bool ok = !name.empty() && trapped(dos, [&] {
        file = dos.open(name, FileMode::CreateNew);
        if (file != 0) written = dos.write(file, 1, bytes);
    });
    if (file != 0) trapped(dos, [&] { dos.close(file); });
    if (!ok || !written) {
        // Removes the partial file, but only when this call created it: if CreateNew failed, file
        // is 0 and whatever has that name is left alone.
        if (file != 0) dos.remove(name);
        screen_.showMessage("Screen not saved: cannot write", box::kWarning, kNoticeTime_cs);
        return;
    }
    notice("Screen saved to " + name);
}

void CaptureCommands::notice(const Text& text) {
    screen_.showMessage(text, box::kNotice, kNoticeTime_cs);
}

// Takes the lowest free number: with 001 and 003 present the result is kestrel-002.seq. Empty when
// all 999 are taken, which saveScreenSeq reports as a failed save.
Text CaptureCommands::freeSeqName() {
    for (int n = 1; n <= kMaxSeqFiles; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%03d.seq", kSeqNamePrefix, n);
        if (!platform_.dos.exists(name)) return name;
    }
    return "";
}

}  // namespace kestrel
