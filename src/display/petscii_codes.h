#pragma once
// The PETSCII codes the terminal acts on, shared by the display and by what
// writes PETSCII for it (the screen save).

#include <array>

namespace kestrel::petscii {

// Control codes.
constexpr int kBackgroundPrefix = 2;
constexpr int kBell = 7;
constexpr int kReturn = 13;
constexpr int kLowerCaseSet = 14;
constexpr int kCursorDown = 17;
constexpr int kReverseOn = 18;
constexpr int kHome = 19;
constexpr int kDelete = 20;
constexpr int kLowTone = 22;
constexpr int kCursorRight = 29;
constexpr int kF1 = 133;
constexpr int kF3 = 134;
constexpr int kF5 = 135;
constexpr int kF7 = 136;
constexpr int kF2 = 137;
constexpr int kF4 = 138;
constexpr int kF6 = 139;
constexpr int kF8 = 140;
constexpr int kShiftedReturn = 141;
constexpr int kUpperCaseSet = 142;
constexpr int kCursorUp = 145;
constexpr int kReverseOff = 146;
constexpr int kClear = 147;
constexpr int kInsert = 148;
constexpr int kCursorLeft = 157;

// The PETSCII colour codes, by Commodore 64 colour number.
constexpr std::array<int, 16> kColourCodes = {144, 5,   28,  159, 156, 30,  31,  158,
                                              129, 149, 150, 151, 152, 153, 154, 155};

}  // namespace kestrel::petscii
