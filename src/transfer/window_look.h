#pragma once
// Where a transfer window stands on the screen and its colours, shared by
// the XMODEM window and the batch window, which draw the same box: rows 8
// to 18 between columns 5 and 36, blue, its heading in cyan, labels in
// light grey, values in white and the scrolling messages (rows 15 to 18)
// in yellow.

#include <cstdint>

#include "display/c64_colours.h"

namespace kestrel::transfer_look {

constexpr int kTop = 8;
constexpr int kBottom = 18;
constexpr int kLeft = 5;
constexpr int kRight = 36;
constexpr int kMessagesTop = 15;
constexpr int kMessageWidth = 30;
constexpr uint8_t kBackground = c64::kBlue;
constexpr uint8_t kHeadingColour = c64::kCyan;
constexpr uint8_t kLabelColour = c64::kLightGrey;
constexpr uint8_t kValueColour = c64::kWhite;
constexpr uint8_t kMessageColour = c64::kYellow;

}  // namespace kestrel::transfer_look
