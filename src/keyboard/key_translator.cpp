#include "keyboard/key_translator.h"

#include <utility>

#include "display/c64_colours.h"
#include "display/petscii_codes.h"
#include "platform/pc_keys.h"

namespace kestrel {

namespace {

// The PETSCII code that selects a colour.
constexpr int16_t colour(c64::Colour c) {
    return static_cast<int16_t>(petscii::kColourCodes[c]);
}

// Extended scan code -> PETSCII code. Every scan code not listed has no
// PETSCII code and translates to 0.
constexpr std::pair<uint8_t, int16_t> kExtendedKeys[] = {
    {scan::kF1, petscii::kF1},
    {scan::kF1 + 1, petscii::kF2},
    {scan::kF1 + 2, petscii::kF3},
    {scan::kF1 + 3, petscii::kF4},
    {scan::kF1 + 4, petscii::kF5},
    {scan::kF1 + 5, petscii::kF6},
    {scan::kF1 + 6, petscii::kF7},
    {scan::kF1 + 7, petscii::kF8},
    {scan::kHome, petscii::kHome},
    {scan::kUp, petscii::kCursorUp},
    {scan::kLeft, petscii::kCursorLeft},
    {scan::kRight, petscii::kCursorRight},
    {scan::kDown, petscii::kCursorDown},
    {scan::kIns, petscii::kInsert},
    {scan::kDel, petscii::kDelete},
    // Ctrl-F1 to F8: the first eight colours; Ctrl-F9 and F10: reverse.
    {scan::kCtrlF1, colour(c64::kBlack)},
    {scan::kCtrlF1 + 1, colour(c64::kWhite)},
    {scan::kCtrlF1 + 2, colour(c64::kRed)},
    {scan::kCtrlF1 + 3, colour(c64::kCyan)},
    {scan::kCtrlF1 + 4, colour(c64::kPurple)},
    {scan::kCtrlF1 + 5, colour(c64::kGreen)},
    {scan::kCtrlF1 + 6, colour(c64::kBlue)},
    {scan::kCtrlF1 + 7, colour(c64::kYellow)},
    {scan::kCtrlF1 + 8, petscii::kReverseOn},
    {scan::kCtrlF1 + 9, petscii::kReverseOff},
    // Alt-F1 to F8: the other eight.
    {scan::kAltF1, colour(c64::kOrange)},
    {scan::kAltF1 + 1, colour(c64::kBrown)},
    {scan::kAltF1 + 2, colour(c64::kLightRed)},
    {scan::kAltF1 + 3, colour(c64::kDarkGrey)},
    {scan::kAltF1 + 4, colour(c64::kGrey)},
    {scan::kAltF1 + 5, colour(c64::kLightGreen)},
    {scan::kAltF1 + 6, colour(c64::kLightBlue)},
    {scan::kAltF1 + 7, colour(c64::kLightGrey)},
    {scan::kCtrlHome, petscii::kClear},
};

// The C= codes of the letters, "A" to "Z" in order; small letters give the
// same codes as their capitals.
constexpr int16_t kCommodoreLetters[26] = {
    176, 191, 188, 172, 177, 187, 165, 180, 162, 181, 161, 182, 170,  // A-M
    167, 185, 175, 171, 178, 174, 163, 184, 190, 179, 189, 183, 173,  // N-Z
};

// The C= codes of the other keys that have one.
constexpr std::pair<uint8_t, int16_t> kCommodoreOthers[] = {
    {8, 20},    // Backspace: delete
    {13, 141},  // Return: shifted return
    {14, 142},  // Ctrl-N: upper-case/graphics set
    {32, 160},  // space: shifted space
    {43, 219},  // +
    {45, 220},  // -
    // The digits 1 to 8: the first eight colours; 9 and 0: reverse.
    {'1', colour(c64::kBlack)},
    {'2', colour(c64::kWhite)},
    {'3', colour(c64::kRed)},
    {'4', colour(c64::kCyan)},
    {'5', colour(c64::kPurple)},
    {'6', colour(c64::kGreen)},
    {'7', colour(c64::kBlue)},
    {'8', colour(c64::kYellow)},
    {'9', petscii::kReverseOn},
    {'0', petscii::kReverseOff},
    {61, 166},   // =
    {64, 164},   // @
    {91, 164},   // [
    {92, 168},   // backslash
    {93, 223},   // ]
    {95, 221},   // _
    {96, 164},   // backquote
    {123, 164},  // {
    {124, 169},  // vertical bar
    {125, 223},  // }
    {127, 221},  // Ctrl-Backspace
};

int16_t plainCode(int c) {
    if (c == 8) return 20;                                           // Backspace: delete
    if (c >= 'A' && c <= 'Z') return static_cast<int16_t>(c + 128);  // shifted letters
    if (c == '`') return 95;
    if (c >= 'a' && c <= 'z') return static_cast<int16_t>(c - 32);  // unshifted letters
    if (c == '{') return 186;
    if (c == '|') return 169;
    if (c == '}') return 192;
    if (c == 127) return 148;        // Ctrl-Backspace: insert
    return static_cast<int16_t>(c);  // control codes, digits, punctuation, 128-255
}

}  // namespace

void KeyTranslator::buildKeyTables() {
    extKeyCodes_.fill(0);
    commodoreKeyCodes_.fill(0);
    for (int c = 0; c < 256; ++c) plainKeyCodes_[c] = plainCode(c);
    for (const auto& [scan, code] : kExtendedKeys) extKeyCodes_[scan] = code;
    for (int i = 0; i < 26; ++i) {
        commodoreKeyCodes_['A' + i] = kCommodoreLetters[i];
        commodoreKeyCodes_['a' + i] = kCommodoreLetters[i];
    }
    for (const auto& [key, code] : kCommodoreOthers) commodoreKeyCodes_[key] = code;
}

int16_t KeyTranslator::translateKey(const Text& key) {
    if (key.empty()) return 0;
    // An extended key leaves a pending C= prefix armed.
    if (key[0] == '\0') return extKeyCodes_[static_cast<uint8_t>(key.back())];
    const uint8_t a = static_cast<uint8_t>(key[0]);
    if (!commodorePending_) {
        if (a == keychar::kTab) {
            commodorePending_ = true;
            return 0;
        }
        return plainKeyCodes_[a];
    }
    // A second Tab neither cancels nor toggles the prefix.
    if (a == keychar::kTab) return 0;
    commodorePending_ = false;
    return commodoreKeyCodes_[a];
}

}  // namespace kestrel
