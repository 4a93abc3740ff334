#pragma once
// What the text terminal draws over the picture's border, never over the
// screen's cells: a red dot in the top-left corner while a capture runs, and
// a notice along the bottom border. Without border rows there is no room
// and nothing is drawn.

#include <string>

#include "platform/tty/tty_screen.h"

namespace kestrel {

void drawBorderMarks(TtyFrame& frame, int screenCols, bool capturing, const std::string& notice);

}  // namespace kestrel
