#include "keyboard/key_translator.h"

#include <utility>

#include "platform/pc_keys.h"

namespace kestrel {

namespace {

constexpr uint8_t kTab = 9;

// Extended scan code -> PETSCII code. Every scan code not listed has no
// PETSCII code and translates to 0.
constexpr std::pair<uint8_t, int16_t> kExtendedKeys[] = {
    {scan::kF1, 133},          // F1
    {scan::kF1 + 1, 137},      // F2
    {scan::kF1 + 2, 134},      // F3
    {scan::kF1 + 3, 138},      // F4
    {scan::kF1 + 4, 135},      // F5
    {scan::kF1 + 5, 139},      // F6
    {scan::kF1 + 6, 136},      // F7
    {scan::kF1 + 7, 140},      // F8
    {scan::kHome, 19},         // Home: cursor home
    {scan::kUp, 145},          // Up: cursor up
    {scan::kLeft, 157},        // Left: cursor left
    {scan::kRight, 29},        // Right: cursor right
    {scan::kDown, 17},         // Down: cursor down
    {scan::kIns, 148},         // Ins: insert
    {scan::kDel, 20},          // Del: delete
    {scan::kCtrlF1, 144},      // Ctrl-F1: black
    {scan::kCtrlF1 + 1, 5},    // Ctrl-F2: white
    {scan::kCtrlF1 + 2, 28},   // Ctrl-F3: red
    {scan::kCtrlF1 + 3, 159},  // Ctrl-F4: cyan
    {scan::kCtrlF1 + 4, 156},  // Ctrl-F5: purple
    {scan::kCtrlF1 + 5, 30},   // Ctrl-F6: green
    {scan::kCtrlF1 + 6, 31},   // Ctrl-F7: blue
    {scan::kCtrlF1 + 7, 158},  // Ctrl-F8: yellow
    {scan::kCtrlF1 + 8, 18},   // Ctrl-F9: reverse on
    {scan::kCtrlF1 + 9, 146},  // Ctrl-F10: reverse off
    {scan::kAltF1, 129},       // Alt-F1: orange
    {scan::kAltF1 + 1, 149},   // Alt-F2: brown
    {scan::kAltF1 + 2, 150},   // Alt-F3: light red
    {scan::kAltF1 + 3, 151},   // Alt-F4: dark grey
    {scan::kAltF1 + 4, 152},   // Alt-F5: grey
    {scan::kAltF1 + 5, 153},   // Alt-F6: light green
    {scan::kAltF1 + 6, 154},   // Alt-F7: light blue
    {scan::kAltF1 + 7, 155},   // Alt-F8: light grey
    {scan::kCtrlHome, 147},    // Ctrl-Home: clear screen
};

// The C= codes of the letters, "A" to "Z" in order; small letters give the
// same codes as their capitals.
constexpr int16_t kCommodoreLetters[26] = {
    176, 191, 188, 172, 177, 187, 165, 180, 162, 181, 161, 182, 170,  // A-M
    167, 185, 175, 171, 178, 174, 163, 184, 190, 179, 189, 183, 173,  // N-Z
};

// The C= codes of the other keys that have one.
constexpr std::pair<uint8_t, int16_t> kCommodoreOthers[] = {
    {8, 20},     // Backspace: delete
    {13, 141},   // Return: shifted return
    {14, 142},   // Ctrl-N: upper-case/graphics set
    {32, 160},   // space: shifted space
    {43, 219},   // +
    {45, 220},   // -
    {49, 144},   // 1: black
    {50, 5},     // 2: white
    {51, 28},    // 3: red
    {52, 159},   // 4: cyan
    {53, 156},   // 5: purple
    {54, 30},    // 6: green
    {55, 31},    // 7: blue
    {56, 158},   // 8: yellow
    {57, 18},    // 9: reverse on
    {48, 146},   // 0: reverse off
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

KeyTranslator::KeyTranslator(TerminalState& state) : state_(state) {}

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
    if (state_.commodorePending == 0) {
        if (a == kTab) {
            state_.commodorePending = 1;
            return 0;
        }
        return plainKeyCodes_[a];
    }
    // A second Tab neither cancels nor toggles the prefix.
    if (a == kTab) return 0;
    state_.commodorePending = 0;
    return commodoreKeyCodes_[a];
}

}  // namespace kestrel
