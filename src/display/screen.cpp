#include "display/screen.h"

namespace kestrel {

Screen::Screen(TerminalState& state, VideoBios& video, Console& console, DirectVideo& directVideo,
               CharacterSets& characterSets, Clock& clock, BackscrollBuffer& backscroll)
    : state_(state),
      video_(video),
      console_(console),
      directVideo_(directVideo),
      characterSets_(characterSets),
      clock_(clock),
      backscroll_(backscroll) {}
void Screen::writeAtCursor(int, int) {}
void Screen::putScreenCode(int) {}
void Screen::scrollUp() {}
void Screen::clearWindow(int, int, int, int, int, int) {}
void Screen::drawCursor(int) {}
void Screen::saveScreen(bool) {}
void Screen::restoreScreen(bool) {}
void Screen::setBorder(int) {}
Text Screen::displayCase(const Text& text) const { return text; }
void Screen::showMessage(const Text&, int, int, Centiseconds) {}

}  // namespace kestrel
