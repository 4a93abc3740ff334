#pragma once
// The services that draw on the 40x25 terminal screen: characters at the
// cursor with wrap and scroll, the block cursor, clearing, the whole-screen
// save and restore with the display state, the border and message boxes.

#include <array>
#include <cstdint>

#include "backscroll/backscroll_buffer.h"
#include "core/clock.h"
#include "core/terminal_state.h"
#include "display/character_sets.h"
#include "display/direct_video.h"
#include "platform/console.h"
#include "platform/video.h"

namespace kestrel {

class Screen {
public:
    Screen(TerminalState& state, VideoBios& video, Console& console, DirectVideo& directVideo,
           CharacterSets& characterSets, Clock& clock, BackscrollBuffer& backscroll);

    void writeAtCursor(int character, int colourByte);
    void putScreenCode(int code);
    void scrollUp();
    void clearWindow(int top, int left, int bottom, int right, int fg, int bg);
    // -1 toggles, 1 shows, 0 hides the block cursor.
    void drawCursor(int mode);
    void saveScreen(bool withState);
    void restoreScreen(bool withState);
    void setBorder(int colour);
    Text displayCase(const Text& text) const;
    // Centred box on rows 11-13; duration 0 leaves it up for the caller.
    void showMessage(const Text& text, int fg, int bg, Centiseconds duration);

private:
    TerminalState& state_;
    VideoBios& video_;
    Console& console_;
    DirectVideo& directVideo_;
    CharacterSets& characterSets_;
    Clock& clock_;
    BackscrollBuffer& backscroll_;
    std::array<uint8_t, 2000> screenSave_{};
};

}  // namespace kestrel
