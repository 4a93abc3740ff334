/*
 * Turns raw terminal bytes into PC key texts. KeyDecoder pushes bytes into libtermkey and drains
 * decoded keys through pcKeyText(), which hands each to unicodeKey(), symbolKey() or functionKey()
 * by its type. These return one character, an extended key, or nothing, and a key that gives
 * nothing is dropped. Unfinished input stays in libtermkey between calls and sets pending_; the
 * caller then feeds more bytes or, once waitTime_ms() has passed, calls flush().
 */
#include "platform/tty/tty_keys.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "platform/pc_keys.h"
#include "platform/unicode/screen_unicode.h"

namespace kestrel {

namespace {

constexpr int kFunctionKeysPerGroup = 12;

// Scan codes of the PC keyboard's character keys, for Alt combinations.
int altScanCode(char32_t cp) {
    // Must come before the cast, which keeps only the low byte: U+0141 would otherwise pass for
    // 'A' (0x41). The result 0 means no Alt code, and unicodeKey() then drops the key.
    if (cp >= 0x80) return 0;
    const char c = static_cast<char>(std::tolower(static_cast<int>(cp)));
    if (const uint8_t letter = letterScanCode(c); letter != 0) return letter;
    if (c >= '0' && c <= '9') return altDigitScanCode(c - '0');
    return altPunctuationScanCode(c);
}

// Ctrl with a character: the letters give 1-26, a few punctuation keys the
// other control codes.
std::optional<Text> ctrlCharacter(char32_t cp) {
    // Ctrl-C, for example, gives 'c' - 'a' + 1 = 3, and a capital gives the same code.
    if (cp >= 'a' && cp <= 'z') return Text(1, static_cast<char>(cp - 'a' + 1));
    if (cp >= 'A' && cp <= 'Z') return Text(1, static_cast<char>(cp - 'A' + 1));
    switch (cp) {
        case ' ':
        case '@':
        case '2':
            return extendedKey(scan::kCtrlTwo);  // Ctrl-Space too: NUL on the PC
        case '\\':
            return Text(1, '\x1c');
        case ']':
            return Text(1, '\x1d');
        case '^':
        case '6':
            return Text(1, '\x1e');
        case '_':
        case '-':
            return Text(1, '\x1f');
        default:
            return std::nullopt;
    }
}

// Shift is not looked at, since the code point already reflects it. Beyond ASCII the text is a
// single code page 437 byte, not UTF-8: U+00E9 becomes 0x82.
std::optional<Text> unicodeKey(char32_t cp, int modifiers) {
    const bool alt = (modifiers & TERMKEY_KEYMOD_ALT) != 0;
    const bool ctrl = (modifiers & TERMKEY_KEYMOD_CTRL) != 0;
    if (alt && ctrl) return std::nullopt;
    if (alt) {
        const int code = altScanCode(cp);
        if (code == 0) return std::nullopt;
        return extendedKey(code);
    }
    if (ctrl) return ctrlCharacter(cp);
    if (cp > 0 && cp < 0x80) return Text(1, static_cast<char>(cp));
    if (auto code = unicodeToCp437High(cp)) return Text(1, static_cast<char>(*code));
    return std::nullopt;
}

// The cursor block by the key symbols libtermkey gives it.
struct NavigationKey {
    TermKeySym sym;
    CursorBlockKey codes;
};
constexpr std::array<NavigationKey, 12> kNavigation = {{
    {TERMKEY_SYM_UP, cursor_block::kUp},
    {TERMKEY_SYM_DOWN, cursor_block::kDown},
    {TERMKEY_SYM_LEFT, cursor_block::kLeft},
    {TERMKEY_SYM_RIGHT, cursor_block::kRight},
    {TERMKEY_SYM_HOME, cursor_block::kHome},
    {TERMKEY_SYM_FIND, cursor_block::kHome},  // ESC [ 1 ~ (tmux, the Linux console)
    {TERMKEY_SYM_END, cursor_block::kEnd},
    {TERMKEY_SYM_SELECT, cursor_block::kEnd},  // ESC [ 4 ~
    {TERMKEY_SYM_PAGEUP, cursor_block::kPgUp},
    {TERMKEY_SYM_PAGEDOWN, cursor_block::kPgDn},
    {TERMKEY_SYM_INSERT, cursor_block::kIns},
    {TERMKEY_SYM_DELETE, cursor_block::kDel},
}};

std::optional<Text> symbolKey(TermKeySym sym, int modifiers) {
    const bool alt = (modifiers & TERMKEY_KEYMOD_ALT) != 0;
    const bool ctrl = (modifiers & TERMKEY_KEYMOD_CTRL) != 0;
    const bool shift = (modifiers & TERMKEY_KEYMOD_SHIFT) != 0;
    // Searched before the switch, so the cursor block takes Ctrl and Alt through with(); Shift
    // makes no difference to these keys.
    for (const NavigationKey& key : kNavigation) {
        if (key.sym == sym) return extendedKey(key.codes.with(ctrl, alt));
    }
    switch (sym) {
        case TERMKEY_SYM_BACKSPACE:
        case TERMKEY_SYM_DEL:
            if (alt) return extendedKey(scan::kAltBackspace);
            return Text(1, ctrl ? keychar::kCtrlBackspace : keychar::kBackspace);
        case TERMKEY_SYM_TAB:
            // Tested before Alt and Ctrl, so Shift-Tab stays the same key whichever of them is
            // held too.
            if (shift) return extendedKey(scan::kShiftTab);
            if (alt) return std::nullopt;
            return ctrl ? extendedKey(scan::kCtrlTab) : Text(1, keychar::kTab);
        case TERMKEY_SYM_ENTER:
            if (alt) return extendedKey(scan::kAltEnter);
            return Text(1, ctrl ? '\n' : keychar::kReturn);
        case TERMKEY_SYM_ESCAPE:
            return alt ? extendedKey(scan::kAltEsc) : Text(1, keychar::kEsc);
        case TERMKEY_SYM_SPACE:
            // Space arrives as a symbol, yet needs the character rules: Ctrl-Space ends in the
            // kCtrlTwo case of ctrlCharacter().
            return unicodeKey(U' ', modifiers);
        default:
            return std::nullopt;
    }
}

std::optional<Text> functionKey(int number, int modifiers) {
    // xterm's terminfo: F13-F24 are Shift-F1-F12, then Ctrl, Ctrl-Shift,
    // Alt and Alt-Shift in groups of twelve.
    if (number > kFunctionKeysPerGroup && modifiers == 0) {
        // Indexed by group. Entry 0 only holds the place of F1-F12, which the condition above
        // keeps out.
        static constexpr std::array<int, 6> kGroupModifiers = {
            0,
            TERMKEY_KEYMOD_SHIFT,
            TERMKEY_KEYMOD_CTRL,
            TERMKEY_KEYMOD_CTRL | TERMKEY_KEYMOD_SHIFT,
            TERMKEY_KEYMOD_ALT,
            TERMKEY_KEYMOD_ALT | TERMKEY_KEYMOD_SHIFT,
        };
        // Counting from 0 keeps F24 in the Shift group. F29 gives group 28 / 12 = 2 (Ctrl) and
        // number 28 % 12 + 1 = 5, so Ctrl-F5; F73 would be group 6, past the table, and gives
        // nothing.
        const int group = (number - 1) / kFunctionKeysPerGroup;
        if (group >= static_cast<int>(kGroupModifiers.size())) return std::nullopt;
        modifiers = kGroupModifiers[static_cast<size_t>(group)];
        number = (number - 1) % kFunctionKeysPerGroup + 1;
    }
    const uint8_t code = functionKeyScanCode(number, (modifiers & TERMKEY_KEYMOD_SHIFT) != 0,
                                             (modifiers & TERMKEY_KEYMOD_CTRL) != 0,
                                             (modifiers & TERMKEY_KEYMOD_ALT) != 0);
    if (code == 0) return std::nullopt;
    return extendedKey(code);
}

}  // namespace

// The type must be checked first: key.code is a union, and only the member belonging to that type
// holds a value.
std::optional<Text> pcKeyText(const TermKeyKey& key) {
    switch (key.type) {
        case TERMKEY_TYPE_UNICODE:
            return unicodeKey(static_cast<char32_t>(key.code.codepoint), key.modifiers);
        case TERMKEY_TYPE_KEYSYM:
            return symbolKey(key.code.sym, key.modifiers);
        case TERMKEY_TYPE_FUNCTION:
            return functionKey(key.code.number, key.modifiers);
        default:
            return std::nullopt;
    }
}

KeyDecoder::KeyDecoder(const std::string& term) {
    // Input is read as UTF-8, keypad keys come as the characters they type, and libtermkey leaves
    // the terminal's modes alone.
    const int flags = TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP | TERMKEY_FLAG_NOTERMIOS;
    termkey_ = termkey_new_abstract(term.empty() ? "xterm" : term.c_str(), flags);
    // If this fails as well, termkey_ stays null and the decoder yields no keys: feed() and
    // drain() return at once and waitTime_ms() gives 0.
    if (termkey_ == nullptr) termkey_ = termkey_new_abstract("vt100", flags);
}

KeyDecoder::~KeyDecoder() {
    if (termkey_ != nullptr) termkey_destroy(termkey_);
}

void KeyDecoder::feed(const char* bytes, std::size_t count, std::vector<Text>& keys) {
    if (termkey_ == nullptr) return;
    while (count > 0) {
        const std::size_t taken = termkey_push_bytes(termkey_, bytes, count);
        // Unforced, so a sequence cut between two reads survives: Esc now and "[A" in the next
        // feed() still make one Up key. Draining also frees room for bytes the push did not take.
        drain(keys, false);
        if (taken == 0) {
            // The buffer is full of an unfinished sequence: take it as it is.
            drain(keys, true);
            if (termkey_get_buffer_remaining(termkey_) == 0) return;
        }
        bytes += taken;
        count -= taken;
    }
}

void KeyDecoder::flush(std::vector<Text>& keys) {
    // Forced, so a lone Esc comes out as the Escape key instead of waiting for a sequence.
    drain(keys, true);
}

int KeyDecoder::waitTime_ms() const {
    return termkey_ != nullptr ? termkey_get_waittime(termkey_) : 0;
}

void KeyDecoder::drain(std::vector<Text>& keys, bool force) {
    pending_ = false;
    if (termkey_ == nullptr) return;
    TermKeyKey key{};
    for (;;) {
        const TermKeyResult result =
            force ? termkey_getkey_force(termkey_, &key) : termkey_getkey(termkey_, &key);
        if (result == TERMKEY_RES_KEY) {
            // A key without a PC text is still consumed, and the loop goes on to the keys behind
            // it.
            if (auto text = pcKeyText(key)) keys.push_back(std::move(*text));
            continue;
        }
        // Only TERMKEY_RES_AGAIN means that more bytes could complete a key; an empty buffer or an
        // error leaves nothing to wait for.
        pending_ = result == TERMKEY_RES_AGAIN;
        return;
    }
}

}  // namespace kestrel
