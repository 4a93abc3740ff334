#pragma once
// The full-screen reader of the backscroll ring (Alt-R).

#include <cstdint>

#include "backscroll/backscroll_buffer.h"
#include "core/clock.h"
#include "core/terminal_state.h"
#include "display/character_sets.h"
#include "display/direct_video.h"
#include "display/pen.h"
#include "display/screen.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace kestrel {

class BackscrollViewer {
  public:
    static constexpr int kWindowRows = 23;

    BackscrollViewer(TerminalState& state, BackscrollBuffer& buffer, DirectVideo& directVideo,
                     Screen& screen, const PenKeeper& pen, CharacterSets& characterSets,
                     Clock& clock, Keyboard& keyboard, VideoBios& video);

    // Runs until Esc; the caller restores the screen.
    void run();

  private:
    void drawStatusLines();
    // Handles one extended key; sets redraw_ when the status lines must be
    // drawn again.
    void handleExtendedKey(uint8_t scanCode);
    void pageForward();
    void pageBack();
    void lineBack();
    void lineForward();
    void confirmErase();
    void drawWindow();
    // Draws ring slot `slot` into screen row `row` of the window.
    void drawSlot(int slot, int row);
    // The slot on the top row of the window is the next slot to be written:
    // going further back would show lines that are not there.
    bool atOldest() const;
    bool atNewest() const;

    TerminalState& state_;
    BackscrollBuffer& buffer_;
    DirectVideo& directVideo_;
    Screen& screen_;
    const PenKeeper& pen_;
    CharacterSets& characterSets_;
    Clock& clock_;
    Keyboard& keyboard_;
    VideoBios& video_;
    // The slot just after the line on the bottom row of the window.
    int viewEnd_ = 0;
    bool redraw_ = false;
};

}  // namespace kestrel
