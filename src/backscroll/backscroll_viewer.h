#pragma once
// The full-screen reader of the backscroll ring (Alt-R).

#include "backscroll/backscroll_buffer.h"
#include "core/clock.h"
#include "core/terminal_state.h"
#include "display/character_sets.h"
#include "display/direct_video.h"
#include "display/screen.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace kestrel {

class BackscrollViewer {
public:
    BackscrollViewer(TerminalState& state, BackscrollBuffer& buffer, DirectVideo& directVideo,
                     Screen& screen, CharacterSets& characterSets, Clock& clock,
                     Keyboard& keyboard, VideoBios& video);

    // Runs until Esc; the caller restores the screen.
    void backscrollViewer();

private:
    TerminalState& state_;
    BackscrollBuffer& buffer_;
    DirectVideo& directVideo_;
    Screen& screen_;
    CharacterSets& characterSets_;
    Clock& clock_;
    Keyboard& keyboard_;
    VideoBios& video_;
};

}  // namespace kestrel
