#pragma once
// The 256-colour palette of xterm-compatible terminals, for terminals that
// cannot take 24-bit colours: the 6x6x6 cube (16-231) and the grey ramp
// (232-255). Entries 0-15 are left out: every terminal theme paints them
// differently, and the picture must keep the program's colours.

#include <cstdint>

#include "platform/pc/text_adapter.h"

namespace kestrel {

// What xterm shows for palette entry `index` (16-255).
Rgb xterm256Colour(int index);

// The entry of 16-255 nearest to `colour` (least squared RGB distance; the
// lower index on a tie).
int nearestXterm256(Rgb colour);

}  // namespace kestrel
