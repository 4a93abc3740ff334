#pragma once
// F12: the window's picture saved as PNG files in the current directory,
// named by the date and time: one at the size the window shows it and one
// at 1x (the adapter's own pixels). At 1x only the one is written.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/text_adapter.h"

namespace kestrel {

// Nearest-neighbour scaling of `width` x `height` pixels to `toWidth` x
// `toHeight`.
std::vector<uint32_t> scalePixels(const std::vector<uint32_t>& pixels, int width, int height,
                                  int toWidth, int toHeight);

// Writes the screenshots with the window's picture `shownWidth` x
// `shownHeight` pixels; returns the absolute paths written (empty when
// nothing could be).
std::vector<std::string> saveScreenshots(const TextAdapter& adapter, int shownWidth,
                                         int shownHeight);

}  // namespace kestrel
