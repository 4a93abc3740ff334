/*
 * Turns SDL keyboard events into the key texts of a PC keyboard and into window commands. A key
 * press produces control and extended keys at once, while plain characters wait for the text event
 * that SDL sends after it. Three pieces of state link the events: held_ keeps a right-Alt command
 * until its text arrives, dropNextText_ swallows the text of a key already handled, and altCode_
 * collects a character code until Alt is released. Events must therefore be handled in the order
 * SDL reports them, and flush gives out a command that is still held.
 */
#include "platform/sdl/key_mapping.h"

#include <array>

#include "platform/pc_keys.h"
#include "platform/unicode/screen_unicode.h"

namespace kestrel {

namespace {

// The cursor block, whose BIOS codes do not depend on the layout, by
// physical key.
struct CursorKey {
    SDL_Scancode key;
    CursorBlockKey codes;
};

// Searched by keyDown after keypad keys have been translated, so the keypad needs no entries of
// its own.
constexpr std::array<CursorKey, 10> kCursorKeys = {{
    {SDL_SCANCODE_UP, cursor_block::kUp},
    {SDL_SCANCODE_DOWN, cursor_block::kDown},
    {SDL_SCANCODE_LEFT, cursor_block::kLeft},
    {SDL_SCANCODE_RIGHT, cursor_block::kRight},
    {SDL_SCANCODE_HOME, cursor_block::kHome},
    {SDL_SCANCODE_END, cursor_block::kEnd},
    {SDL_SCANCODE_PAGEUP, cursor_block::kPgUp},
    {SDL_SCANCODE_PAGEDOWN, cursor_block::kPgDn},
    {SDL_SCANCODE_INSERT, cursor_block::kIns},
    {SDL_SCANCODE_DELETE, cursor_block::kDel},
}};

// The keypad with Num Lock off acts as the cursor block.
SDL_Scancode keypadAsCursorKey(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_KP_8:
            return SDL_SCANCODE_UP;
        case SDL_SCANCODE_KP_2:
            return SDL_SCANCODE_DOWN;
        case SDL_SCANCODE_KP_4:
            return SDL_SCANCODE_LEFT;
        case SDL_SCANCODE_KP_6:
            return SDL_SCANCODE_RIGHT;
        case SDL_SCANCODE_KP_7:
            return SDL_SCANCODE_HOME;
        case SDL_SCANCODE_KP_1:
            return SDL_SCANCODE_END;
        case SDL_SCANCODE_KP_9:
            return SDL_SCANCODE_PAGEUP;
        case SDL_SCANCODE_KP_3:
            return SDL_SCANCODE_PAGEDOWN;
        case SDL_SCANCODE_KP_0:
            return SDL_SCANCODE_INSERT;
        case SDL_SCANCODE_KP_PERIOD:
            return SDL_SCANCODE_DELETE;
        default:
            return SDL_SCANCODE_UNKNOWN;
    }
}

// 0-9 for a keypad digit key, -1 otherwise.
int keypadDigit(SDL_Scancode key) {
    // SDL numbers the keypad 0 after the 9, so it does not fit the range test below.
    if (key == SDL_SCANCODE_KP_0) return 0;
    if (key >= SDL_SCANCODE_KP_1 && key <= SDL_SCANCODE_KP_9) return key - SDL_SCANCODE_KP_1 + 1;
    return -1;
}

// The letter a key stands for: the layout's symbol, or the key's position
// when the layout puts no Latin letter there. 0 when it is no letter key.
char letterOf(const SDL_Keysym& key) {
    // The symbol comes first so that a rearranged layout keeps its own letters: the AZERTY key
    // that types M counts as M wherever it sits.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return static_cast<char>(key.sym);
    // Without this return, the AZERTY comma key, which sits at the position of M, would be taken
    // for the letter M.
    if (key.sym < 0x80 && key.sym > ' ') return 0;  // a layout's digit or punctuation
    // Reached on a Cyrillic layout, for example, where the key at position A still gives 'a'.
    if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z) {
        return static_cast<char>('a' + (key.scancode - SDL_SCANCODE_A));
    }
    return 0;
}

// The digit of the top-row key, by symbol or, on layouts that shift the
// digits (AZERTY), by position. -1 otherwise.
int digitOf(const SDL_Keysym& key) {
    if (key.sym >= SDLK_0 && key.sym <= SDLK_9) return key.sym - SDLK_0;
    // On AZERTY the key at position 1 types '&' and still counts as digit 1.
    if (key.scancode >= SDL_SCANCODE_1 && key.scancode <= SDL_SCANCODE_9) {
        return key.scancode - SDL_SCANCODE_1 + 1;
    }
    if (key.scancode == SDL_SCANCODE_0) return 0;
    return -1;
}

// The BIOS key text of Alt with a character key, or empty.
Text altCharacterKey(const SDL_Keysym& key) {
    // Letters and digits are tried before punctuation, so a top-row key that types a punctuation
    // mark on its layout acts as its digit here.
    if (const char letter = letterOf(key); letter != 0) return extendedKey(letterScanCode(letter));
    if (const int digit = digitOf(key); digit >= 0) return extendedKey(altDigitScanCode(digit));
    if (key.sym > 0 && key.sym < 0x80) {
        if (const uint8_t code = altPunctuationScanCode(static_cast<char>(key.sym)); code != 0) {
            return extendedKey(code);
        }
    }
    return {};
}

// The BIOS key text of Ctrl with a character key, or empty.
Text ctrlCharacterKey(const SDL_Keysym& key) {
    if (const char letter = letterOf(key); letter != 0) {
        // Control characters count from 1 for A, so Ctrl-C gives 3 and Ctrl-Z gives 26.
        return Text(1, static_cast<char>(letter - 'a' + 1));
    }
    switch (key.sym) {
        case SDLK_LEFTBRACKET:
            return Text(1, '\x1b');
        case SDLK_BACKSLASH:
            return Text(1, '\x1c');
        case SDLK_RIGHTBRACKET:
            return Text(1, '\x1d');
        case SDLK_MINUS:
            return Text(1, '\x1f');
        default:
            break;
    }
    const int digit = digitOf(key);
    if (digit == 2) return extendedKey(scan::kCtrlTwo);  // Ctrl-@
    if (digit == 6) return Text(1, '\x1e');              // Ctrl-^
    return {};
}

// The key's own character in lower case (what it types without modifiers),
// 0 when it has none.
char32_t ownCharacter(const SDL_Keysym& key) {
    // The bounds leave out space and Delete, which then count as having no character of their own.
    if (key.sym > ' ' && key.sym < 0x7F) return static_cast<char32_t>(key.sym);
    if (const char letter = letterOf(key); letter != 0) return static_cast<char32_t>(letter);
    return 0;
}

char32_t toLowerAscii(char32_t c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// Empty text or text of several characters gives no value, so textInput cannot match it to a held
// command.
std::optional<char32_t> singleCharacter(std::string_view utf8) {
    const std::u32string chars = decodeUtf8(utf8);
    if (chars.size() != 1) return std::nullopt;
    return chars.front();
}

}  // namespace

// Printable ASCII maps to itself, and the upper 128 codes are found by searching an inverse table.
// Control characters and characters outside the code page give no value.
std::optional<uint8_t> unicodeToCp437(char32_t codePoint) {
    if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<uint8_t>(codePoint);
    // Built once, on the first call that needs it, from cp437ToUnicode, so the two directions
    // cannot disagree.
    static const std::array<char32_t, 128> kHigh = [] {
        std::array<char32_t, 128> table{};
        for (int code = 128; code < 256; ++code) {
            table[static_cast<std::size_t>(code - 128)] =
                cp437ToUnicode(static_cast<uint8_t>(code));
        }
        return table;
    }();
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == codePoint) return static_cast<uint8_t>(128 + i);
    }
    return std::nullopt;
}

void KeyMapper::handle(const SDL_Event& event, std::vector<MappedKey>& out) {
    switch (event.type) {
        case SDL_KEYDOWN:
            keyDown(event.key.keysym, out);
            break;
        case SDL_KEYUP:
            keyUp(event.key.keysym, out);
            break;
        case SDL_TEXTINPUT:
            textInput(event.text.text, out);
            break;
        default:
            break;
    }
}

// Gives out a held command for which no text event came, and clears the drop flag so that it
// cannot swallow later, unrelated text.
void KeyMapper::flush(std::vector<MappedKey>& out) {
    if (held_) out.push_back(MappedKey{held_->text});
    held_.reset();
    dropNextText_ = false;
}

// Checks run from the most specific to the most general: window keys, Alt codes, position keys,
// keys with fixed control codes, then characters with Alt or Ctrl. Branches that use up a key
// which may also send text set dropNextText_, or that text would arrive as a second key.
void KeyMapper::keyDown(const SDL_Keysym& key, std::vector<MappedKey>& out) {
    // A key held back for its text event got none: it was the Alt command.
    if (held_) out.push_back(MappedKey{held_->text});
    held_.reset();
    // The flag belongs to the previous key. If that key sent no text, a flag left set would
    // swallow the character of this one.
    dropNextText_ = false;

    const uint16_t mod = key.mod;
    // With the mode-switch modifier on, neither Alt counts as Alt, so the key goes on to type its
    // layout's character.
    const bool altGr = (mod & KMOD_MODE) != 0;
    const bool leftAlt = !altGr && (mod & KMOD_LALT) != 0;
    const bool rightAltOnly = !altGr && !leftAlt && (mod & KMOD_RALT) != 0;
    const bool alt = leftAlt || rightAltOnly;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    // An empty text means that the key has no PC equivalent, and it is not passed on.
    auto deliver = [&out](Text text) {
        if (!text.empty()) out.push_back(MappedKey{std::move(text)});
    };

    if (key.scancode == SDL_SCANCODE_F11) {
        out.push_back(MappedKey{{}, WindowCommand::ToggleFullscreen});
        return;
    }
    if (key.scancode == SDL_SCANCODE_F12) {
        // Shift-F12 is the program's screen save (its PC key, 136).
        if (shift && !alt && !ctrl) {
            deliver(extendedKey(scan::kShiftF12));
        } else {
            out.push_back(MappedKey{{}, WindowCommand::Screenshot});
        }
        return;
    }

    // Alt + keypad digits collect a character code, whatever Num Lock says.
    if (alt && keypadDigit(key.scancode) >= 0) {
        // altCode_ is negative while no digit has been typed. Typing 1, 3, 0 gives 1, 13, 130, and
        // the remainder keeps the code within one byte, so 2, 5, 6 ends at 0.
        altCode_ = ((altCode_ < 0 ? 0 : altCode_) * 10 + keypadDigit(key.scancode)) % 256;
        dropNextText_ = true;
        return;
    }

    SDL_Scancode position = key.scancode;
    // With Num Lock off, keypad 8 becomes Up from here on. With it on, the digit matches none of
    // the position keys and its text event delivers it.
    if ((mod & KMOD_NUM) == 0) {
        if (const SDL_Scancode cursor = keypadAsCursorKey(key.scancode);
            cursor != SDL_SCANCODE_UNKNOWN) {
            position = cursor;
        }
    }
    // Must come before the cursor keys, whose table would turn Shift-Insert into a plain Insert.
    // Keypad 0 with Num Lock off pastes too.
    if (position == SDL_SCANCODE_INSERT && shift && !alt && !ctrl) {
        out.push_back(MappedKey{{}, WindowCommand::Paste});
        dropNextText_ = true;
        return;
    }
    if (position >= SDL_SCANCODE_F1 && position <= SDL_SCANCODE_F10) {
        const int number = position - SDL_SCANCODE_F1 + 1;
        // Ctrl-F3, for example, gives 94 + 3 - 1 = 96.
        deliver(extendedKey(functionKeyScanCode(number, shift, ctrl, alt)));
        dropNextText_ = true;
        return;
    }
    for (const CursorKey& cursor : kCursorKeys) {
        if (cursor.key != position) continue;
        deliver(extendedKey(cursor.codes.with(ctrl, alt)));
        dropNextText_ = true;
        return;
    }

    switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (alt) {
                out.push_back(MappedKey{{}, WindowCommand::ToggleFullscreen});
            } else {
                deliver(Text(1, ctrl ? '\n' : '\r'));
            }
            dropNextText_ = true;
            return;
        case SDLK_BACKSPACE:
            deliver(alt ? extendedKey(scan::kAltBackspace) : Text(1, ctrl ? '\x7f' : '\b'));
            dropNextText_ = true;
            return;
        case SDLK_TAB:
            deliver(alt     ? extendedKey(scan::kAltTab)
                    : ctrl  ? extendedKey(scan::kCtrlTab)
                    : shift ? extendedKey(scan::kShiftTab)
                            : Text(1, '\t'));
            dropNextText_ = true;
            return;
        case SDLK_ESCAPE:
            deliver(alt ? extendedKey(scan::kAltEsc) : Text(1, '\x1b'));
            dropNextText_ = true;
            return;
        default:
            break;
    }

    if (!alt && !ctrl) return;  // a character: its text event carries it
    if (alt) {
        Text command = altCharacterKey(key);
        const char32_t own = ownCharacter(key);
        if (rightAltOnly && own != 0 && !ctrl) {
            // Right Alt may be AltGr: the text event decides.
            if (!command.empty()) held_ = Held{std::move(command), own};
            return;
        }
        deliver(std::move(command));
    } else {
        deliver(ctrlCharacterKey(key));
    }
    // Set even when the key had no PC code, so that an unknown Alt or Ctrl combination does not
    // type its letter.
    dropNextText_ = true;
}

// Releasing either Alt ends a character code. A code of 0, from Alt with 0 or 256, sends nothing,
// but the collection is still reset to -1 so that the next code starts afresh.
void KeyMapper::keyUp(const SDL_Keysym& key, std::vector<MappedKey>& out) {
    const bool altKey = key.sym == SDLK_LALT || key.sym == SDLK_RALT ||
                        key.scancode == SDL_SCANCODE_LALT || key.scancode == SDL_SCANCODE_RALT;
    if (altKey && altCode_ >= 0) {
        if (altCode_ != 0) out.push_back(MappedKey{Text(1, static_cast<char>(altCode_))});
        altCode_ = -1;
    }
}

// Settles a held right-Alt command first, then drops the text of a handled key, and otherwise
// sends one key for each character that exists in code page 437. The others are skipped.
void KeyMapper::textInput(std::string_view utf8, std::vector<MappedKey>& out) {
    if (held_) {
        Held held = std::move(*held_);
        held_.reset();
        const std::optional<char32_t> typed = singleCharacter(utf8);
        // If right Alt with Q types 'q' or 'Q', Alt did not change the character and the command
        // is sent. If it types '@', as on a German layout, the command is discarded and '@' is
        // sent below.
        if (typed && toLowerAscii(*typed) == held.ownChar) {
            out.push_back(MappedKey{std::move(held.text)});
            return;
        }
        // AltGr gave a character of the layout.
    } else if (dropNextText_) {
        dropNextText_ = false;
        return;
    }
    for (const char32_t c : decodeUtf8(utf8)) {
        if (const std::optional<uint8_t> code = unicodeToCp437(c)) {
            out.push_back(MappedKey{Text(1, static_cast<char>(*code))});
        }
    }
}

}  // namespace kestrel
