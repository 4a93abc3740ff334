/*
 * Entering applies the 40-column mode, character set and C64 palette; leaving restores the
 * palette, blinking, 80 columns and the cursor. The object keeps only references, so the state and
 * every device passed in must outlive it.
 */
#pragma once
// Switching between the DOS text screen and the 40x25 terminal screen.

#include "core/terminal_state.h"
#include "display/character_sets.h"
#include "display/direct_video.h"
#include "platform/console.h"
#include "platform/video.h"

namespace kestrel {

class Screen;

class TerminalScreen {
  public:
    TerminalScreen(TerminalState& state, VideoBios& video, Console& console,
                   DirectVideo& directVideo, CharacterSets& characterSets, Screen& screen);

    void enterTerminalScreen();
    void leaveTerminalScreen();
    void setTextMode40();

  private:
    TerminalState& state_;
    VideoBios& video_;
    Console& console_;
    DirectVideo& directVideo_;
    CharacterSets& characterSets_;
    Screen& screen_;
};

}  // namespace kestrel
