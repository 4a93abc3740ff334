#pragma once
// The PC keyboard as the terminal sees it: a key with no character code
// reaches the program as an extended key text, a zero byte followed by the
// key's BIOS scan code. The frontends build these texts and the terminal
// logic reads them; both take the codes from here.

#include <cstdint>

#include "platform/types.h"

namespace kestrel {

// The character codes of the keys that type control characters.
namespace keychar {
constexpr char kBackspace = 8;
constexpr char kTab = 9;
constexpr char kReturn = 13;
constexpr char kEsc = 27;
constexpr char kCtrlBackspace = 127;
}  // namespace keychar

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

// Alt with the punctuation keys.
constexpr uint8_t kAltLeftBracket = 26;
constexpr uint8_t kAltRightBracket = 27;
constexpr uint8_t kAltSemicolon = 39;
constexpr uint8_t kAltQuote = 40;
constexpr uint8_t kAltBackquote = 41;
constexpr uint8_t kAltBackslash = 43;
constexpr uint8_t kAltComma = 51;
constexpr uint8_t kAltPeriod = 52;
constexpr uint8_t kAltSlash = 53;
constexpr uint8_t kAltMinus = 130;
constexpr uint8_t kAltEquals = 131;

// Ctrl-2 (Ctrl-@): the NUL character, which only an extended key text can carry.
constexpr uint8_t kCtrlTwo = 3;

// The first scan code of each row of letter keys (QWERTYUIOP, ASDFGHJKL,
// ZXCVBNM); Alt with a letter gives the letter key's code.
constexpr uint8_t kFirstOfTopRow = kAltQ;
constexpr uint8_t kFirstOfMiddleRow = kAltA;
constexpr uint8_t kFirstOfBottomRow = kAltZ;
// Alt with 1 to 9 and 0 on the top row count up from this.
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

// The cursor block (Shift gives the plain codes), with Ctrl and with Alt.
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
constexpr uint8_t kCtrlLeft = 115;
constexpr uint8_t kCtrlRight = 116;
constexpr uint8_t kCtrlEnd = 117;
constexpr uint8_t kCtrlPgDn = 118;
constexpr uint8_t kCtrlHome = 119;
constexpr uint8_t kCtrlPgUp = 132;
constexpr uint8_t kCtrlUp = 141;
constexpr uint8_t kCtrlDown = 145;
constexpr uint8_t kCtrlIns = 146;
constexpr uint8_t kCtrlDel = 147;
constexpr uint8_t kAltHome = 151;
constexpr uint8_t kAltUp = 152;
constexpr uint8_t kAltPgUp = 153;
constexpr uint8_t kAltLeft = 155;
constexpr uint8_t kAltRight = 157;
constexpr uint8_t kAltEnd = 159;
constexpr uint8_t kAltDown = 160;
constexpr uint8_t kAltPgDn = 161;
constexpr uint8_t kAltIns = 162;
constexpr uint8_t kAltDel = 163;

constexpr uint8_t kCtrlTab = 148;
constexpr uint8_t kAltTab = 165;
}  // namespace scan

// One key of the cursor block by the modifier held: Alt over Ctrl; with
// Shift or nothing held it gives its plain code.
struct CursorBlockKey {
    uint8_t plain, ctrl, alt;

    constexpr uint8_t with(bool ctrlHeld, bool altHeld) const {
        return altHeld ? alt : ctrlHeld ? ctrl : plain;
    }
};

namespace cursor_block {
constexpr CursorBlockKey kUp{scan::kUp, scan::kCtrlUp, scan::kAltUp};
constexpr CursorBlockKey kDown{scan::kDown, scan::kCtrlDown, scan::kAltDown};
constexpr CursorBlockKey kLeft{scan::kLeft, scan::kCtrlLeft, scan::kAltLeft};
constexpr CursorBlockKey kRight{scan::kRight, scan::kCtrlRight, scan::kAltRight};
constexpr CursorBlockKey kHome{scan::kHome, scan::kCtrlHome, scan::kAltHome};
constexpr CursorBlockKey kEnd{scan::kEnd, scan::kCtrlEnd, scan::kAltEnd};
constexpr CursorBlockKey kPgUp{scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp};
constexpr CursorBlockKey kPgDn{scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn};
constexpr CursorBlockKey kIns{scan::kIns, scan::kCtrlIns, scan::kAltIns};
constexpr CursorBlockKey kDel{scan::kDel, scan::kCtrlDel, scan::kAltDel};
}  // namespace cursor_block

// The scan code of F1 to F12 with the modifiers held (Alt over Ctrl over
// Shift); 0 for any other number.
constexpr uint8_t functionKeyScanCode(int number, bool shift, bool ctrl, bool alt) {
    if (number < 1 || number > 12) return 0;
    const int first = alt     ? scan::kAltF1
                      : ctrl  ? scan::kCtrlF1
                      : shift ? scan::kShiftF1
                              : scan::kF1;
    const int f11 = alt     ? scan::kAltF11
                    : ctrl  ? scan::kCtrlF11
                    : shift ? scan::kShiftF11
                            : scan::kF11;
    return static_cast<uint8_t>(number <= 10 ? first + number - 1 : f11 + number - 11);
}

// The scan code of Alt with a top-row digit 0-9; 0 for any other number.
constexpr uint8_t altDigitScanCode(int digit) {
    if (digit < 0 || digit > 9) return 0;
    return static_cast<uint8_t>(scan::kAltOne + (digit == 0 ? 9 : digit - 1));
}

// The scan code of Alt with a punctuation key of the PC keyboard, by the
// character it types unshifted; 0 for any other character.
constexpr uint8_t altPunctuationScanCode(char c) {
    switch (c) {
        case '-':
            return scan::kAltMinus;
        case '=':
            return scan::kAltEquals;
        case '[':
            return scan::kAltLeftBracket;
        case ']':
            return scan::kAltRightBracket;
        case ';':
            return scan::kAltSemicolon;
        case '\'':
            return scan::kAltQuote;
        case '`':
            return scan::kAltBackquote;
        case '\\':
            return scan::kAltBackslash;
        case ',':
            return scan::kAltComma;
        case '.':
            return scan::kAltPeriod;
        case '/':
            return scan::kAltSlash;
        default:
            return 0;
    }
}

// The key text of the extended key `scanCode`.
inline Text extendedKey(int scanCode) {
    return Text{'\0', static_cast<char>(static_cast<uint8_t>(scanCode))};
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
