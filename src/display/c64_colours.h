#pragma once
// The sixteen Commodore 64 colours by their colour numbers. The terminal's
// text attributes use these numbers directly: the palette the character
// sets load maps attribute colour N to C64 colour N.

#include <cstdint>

namespace kestrel::c64 {

enum Colour : uint8_t {
    kBlack = 0,
    kWhite = 1,
    kRed = 2,
    kCyan = 3,
    kPurple = 4,
    kGreen = 5,
    kBlue = 6,
    kYellow = 7,
    kOrange = 8,
    kBrown = 9,
    kLightRed = 10,
    kDarkGrey = 11,
    kGrey = 12,
    kLightGreen = 13,
    kLightBlue = 14,
    kLightGrey = 15,
};

}  // namespace kestrel::c64
