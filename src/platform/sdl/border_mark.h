#pragma once
// The window's mark of a running capture: a red dot in the top-left corner
// of the border, drawn over the rendered picture (never over the screen's
// cells, and not part of a screenshot), so it shows in full screen too.

#include <cstdint>
#include <vector>

namespace kestrel {

// Where the dot is, in the picture's pixels, and its colour.
inline constexpr int kMarkLeft = 8;
inline constexpr int kMarkTop = 8;
inline constexpr int kMarkSize = 8;
inline constexpr uint32_t kMarkColour = 0xFF4040;

// Draws the dot into `width`-wide pixels of render().
void drawCaptureMark(std::vector<uint32_t>& pixels, int width);

}  // namespace kestrel
