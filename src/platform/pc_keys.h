#pragma once
// The PC keyboard as the terminal sees it: a key with no character code
// reaches the program as an extended key text, a zero byte followed by the
// key's BIOS scan code. The frontends build these texts and the terminal
// logic reads them; both take the codes from here.

#include <cstdint>

#include "platform/types.h"

namespace kestrel {

namespace scan {
// Redraw request of the backscroll viewer (no key has it).
constexpr uint8_t kNone = 0;
constexpr uint8_t kAltEsc = 1;
constexpr uint8_t kAltBackspace = 14;
constexpr uint8_t kShiftTab = 15;
constexpr uint8_t kAltEnter = 28;

// Alt with a letter.
constexpr uint8_t kAltQ = 16;
constexpr uint8_t kAltW = 17;
constexpr uint8_t kAltE = 18;
constexpr uint8_t kAltR = 19;
constexpr uint8_t kAltT = 20;
constexpr uint8_t kAltO = 24;
constexpr uint8_t kAltP = 25;
constexpr uint8_t kAltA = 30;
constexpr uint8_t kAltS = 31;
constexpr uint8_t kAltD = 32;
constexpr uint8_t kAltH = 35;
constexpr uint8_t kAltJ = 36;
constexpr uint8_t kAltL = 38;
constexpr uint8_t kAltZ = 44;
constexpr uint8_t kAltX = 45;
constexpr uint8_t kAltC = 46;
constexpr uint8_t kAltV = 47;
constexpr uint8_t kAltB = 48;

// The first scan code of each row of letter keys (QWERTYUIOP, ASDFGHJKL,
// ZXCVBNM); Alt with a letter gives the letter key's code.
constexpr uint8_t kFirstOfTopRow = kAltQ;
constexpr uint8_t kFirstOfMiddleRow = kAltA;
constexpr uint8_t kFirstOfBottomRow = kAltZ;
// Alt with 1 to 0 on the top row.
constexpr uint8_t kAltOne = 120;

// Function keys: F1 to F10 count up from these, F11 and F12 from the second set.
constexpr uint8_t kF1 = 59;
constexpr uint8_t kF2 = 60;
constexpr uint8_t kF5 = 63;
constexpr uint8_t kShiftF1 = 84;
constexpr uint8_t kCtrlF1 = 94;
constexpr uint8_t kAltF1 = 104;
constexpr uint8_t kF11 = 133;
constexpr uint8_t kShiftF11 = 135;
constexpr uint8_t kCtrlF11 = 137;
constexpr uint8_t kAltF11 = 139;
constexpr uint8_t kShiftF12 = 136;

// The cursor block.
constexpr uint8_t kHome = 71;
constexpr uint8_t kUp = 72;
constexpr uint8_t kPgUp = 73;
constexpr uint8_t kLeft = 75;
constexpr uint8_t kRight = 77;
constexpr uint8_t kEnd = 79;
constexpr uint8_t kDown = 80;
constexpr uint8_t kPgDn = 81;
constexpr uint8_t kIns = 82;
constexpr uint8_t kDel = 83;
constexpr uint8_t kCtrlHome = 119;

constexpr uint8_t kCtrlTab = 148;
constexpr uint8_t kAltTab = 165;
}  // namespace scan

// The key text of the extended key `scanCode`.
inline Text extendedKey(uint8_t scanCode) {
    return Text{'\0', static_cast<char>(scanCode)};
}

// The scan code of a letter key, either case; 0 for any other character.
inline uint8_t letterScanCode(char letter) {
    static constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static constexpr uint8_t kFirst[] = {scan::kFirstOfTopRow, scan::kFirstOfMiddleRow,
                                         scan::kFirstOfBottomRow};
    const char upper =
        letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; kRows[row][i] != '\0'; ++i) {
            if (kRows[row][i] == upper) return static_cast<uint8_t>(kFirst[row] + i);
        }
    }
    return 0;
}

// True when `key` is the extended key `scanCode`.
inline bool isExtendedKey(const Text& key, uint8_t scanCode) {
    return key.size() == 2 && key[0] == '\0' && static_cast<uint8_t>(key[1]) == scanCode;
}

}  // namespace kestrel
