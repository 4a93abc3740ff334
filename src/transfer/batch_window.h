#pragma once
// The window of the batch transfers (YMODEM, ZMODEM, XMODEM-1K upload), in
// the look of the XMODEM window: the protocol and direction, the file's
// name, size and position, the rate and the time left for the file, the
// batch's progress (file n of m, bytes of the whole batch), and a messages
// area with an error counter. It also owns the end of a transfer: the file
// closed, and after a failure the alarm and the protocol's cancel bytes.

#include <cstdint>
#include <vector>

#include "core/clock.h"
#include "display/direct_video.h"
#include "display/petscii_display.h"
#include "display/screen.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "serial/uart_driver.h"

namespace kestrel {

class BatchWindow {
  public:
    BatchWindow(Platform& platform, Clock& clock, DirectVideo& directVideo, Screen& screen,
                UartDriver& uart, PetsciiDisplay& display);

    // Draws the empty window; `title` names protocol and direction
    // ("zmodem download").
    void draw(const Text& title);
    // A new file of the batch: its name, its size (-1 when not known), its
    // number and the batch's count of files (0 when not known), and where
    // its transfer starts (a resumed file starts past 0).
    void beginFile(const Text& name, int32_t size, int number, int count, int32_t start);
    void showProgress(int32_t position);
    // A line in the messages area; error() counts it too.
    void message(const Text& text);
    void error(const Text& text);
    // A yes/no question in the window; no when no answer comes in `limit`.
    bool confirm(const Text& question, Centiseconds limit);

    // The open transfer file, 0 when none: the engines set it, closeFile
    // and finish close it.
    FileHandle file = 0;
    // Opens a file to send as `file`, with its size; a note in the messages
    // and false when it cannot be read.
    bool openToSend(const Text& path, int32_t& size);
    // Closes the open file; a download that ended with nothing in it is
    // removed (at `path`). A path is given when the transfer failed in the
    // file: one that stays is the part received.
    void closeFile(bool removeIfEmpty, const Text& path);
    // The end: the last message, and after a failure the alarm, a quiet
    // line, then `cancel` sent; the host is told the transfer ended
    // (HostMarks); a pause either way (a key ends it).
    void finish(bool completed, const Text& text, const Text& cancel);

    // Esc waiting in the keyboard buffer (other keys are dropped).
    bool escPressed();
    int16_t errorCount() const { return errors_; }
    // How many transfers this window ended, and whether one is in its end
    // pause now.
    int finishes() const { return finishes_; }
    bool ending() const { return ending_; }
    bool asking() const { return asking_; }
    // Every message since the window was drawn, and the newest.
    const std::vector<Text>& messages() const { return messages_; }
    Text lastMessage() const { return messages_.empty() ? Text() : messages_.back(); }
    const Text& fileName() const { return name_; }

    // Seconds as the window shows them: mm:ss, hh:mm:ss from one hour on.
    static Text durationText(int64_t seconds);

  private:
    void waitForQuietLine();

    Platform& platform_;
    Clock& clock_;
    DirectVideo& directVideo_;
    Screen& screen_;
    UartDriver& uart_;
    PetsciiDisplay& display_;

    Text name_;
    int32_t size_ = -1;
    int32_t start_ = 0;
    int number_ = 0;
    int count_ = 0;
    int16_t errors_ = 0;
    int finishes_ = 0;
    bool ending_ = false;
    bool asking_ = false;
    std::vector<Text> messages_;
    Centiseconds fileStart_ = 0;
    Text partialFile_;  // the part of a download kept by the last closeFile
};

}  // namespace kestrel
