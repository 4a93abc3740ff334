#include "display/terminal_screen.h"

#include "display/screen.h"

namespace kestrel {

namespace {

// The DOS text screen's colours (its own palette, not the C64's): light grey
// on black, and a black border.
constexpr int kDosForeground = 7;
constexpr int kDosBackground = 0;

}  // namespace

TerminalScreen::TerminalScreen(TerminalState& state, VideoBios& video, Console& console,
                               DirectVideo& directVideo, CharacterSets& characterSets,
                               Screen& screen)
    : state_(state),
      video_(video),
      console_(console),
      directVideo_(directVideo),
      characterSets_(characterSets),
      screen_(screen) {}

void TerminalScreen::enterTerminalScreen() {
    console_.setColour(kDosForeground, kDosBackground);
    console_.clear();
    console_.setWidth(40, 25);
    console_.setViewport(1, 25);
    video_.alternateSelect(0x00, 0x30);  // 200 scan lines: 8-line cells
    video_.alternateSelect(0x01, 0x31);  // mode sets leave the palette alone
    setTextMode40();
    characterSets_.selectCharacterSet(state_.charset);
    video_.setBlinkIntensity(0x00);  // bit 7 is background intensity
    characterSets_.applyC64Palette();
    // The only visible cursor on the terminal screen is the drawn block.
    console_.setCursorShape(9, 9);
    console_.showCursor(false);
}

void TerminalScreen::leaveTerminalScreen() {
    screen_.setBorder(kDosBackground);
    console_.setColour(kDosForeground, kDosBackground);
    console_.clear();
    video_.setBlinkIntensity(0x01);
    characterSets_.restorePalette();
    console_.setWidth(80, 25);
    video_.setMode(3);
    console_.setCursorShape(8, 9);
    console_.showCursor(true);
    console_.setColour(kDosForeground, kDosBackground);
    console_.clear();
}

void TerminalScreen::setTextMode40() {
    console_.setWidth(40, 25);
    video_.setMode(1);
    directVideo_.setGeometry(40, 25, 1, 25);
}

}  // namespace kestrel
