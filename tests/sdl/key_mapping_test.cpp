// SDL keyboard events in, PC BIOS key texts out: no display needed.

#include "platform/sdl/key_mapping.h"

#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "platform/unicode/screen_unicode.h"

namespace kestrel {

// Key texts print as their byte values.
void PrintTo(const MappedKey& key, std::ostream* os) {
    // A command carries no text, so its name is printed instead of an empty pair of brackets. The
    // last branch stands for every command not named before it; a new command needs its own branch
    // to be told apart in a failure message.
    if (key.command != WindowCommand::None) {
        *os << (key.command == WindowCommand::Screenshot ? "[screenshot]"
                : key.command == WindowCommand::Paste    ? "[paste]"
                                                         : "[fullscreen]");
        return;
    }
    *os << "[";
    // Goes by size, not by a terminating zero, since extended keys begin with one: Alt-X prints as
    // [0 45]. The cast to unsigned char makes code 165 print as 165 even where char is signed.
    for (std::size_t i = 0; i < key.text.size(); ++i) {
        *os << (i ? " " : "") << static_cast<int>(static_cast<unsigned char>(key.text[i]));
    }
    *os << "]";
}

namespace {

// The modifiers travel inside the event, as SDL delivers them, so a case can test Alt-X with one
// key-down and need not press Alt first.
SDL_Event keyEvent(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event down(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod = KMOD_NONE) {
    return keyEvent(SDL_KEYDOWN, sym, scancode, mod);
}

SDL_Event up(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod = KMOD_NONE) {
    return keyEvent(SDL_KEYUP, sym, scancode, mod);
}

SDL_Event text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.type = SDL_TEXTINPUT;
    // Copies into the event's own fixed buffer, cutting longer text and always ending it with a
    // zero.
    SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
    return e;
}

// A key with a character is a text of one byte; codes above 127 are code page 437 characters.
MappedKey ch(int code) {
    return MappedKey{Text(1, static_cast<char>(code))};
}
// A key without a character is two bytes, a zero and then its extended code, so Up is 0 72 and
// cannot be mistaken for the letter H, which is 72 alone.
MappedKey ext(int scan) {
    return MappedKey{Text{'\0', static_cast<char>(scan)}};
}
MappedKey cmd(WindowCommand command) {
    return MappedKey{{}, command};
}

struct KeyCase {
    const char* name;
    std::vector<SDL_Event> events;  // one batch; flushed at its end
    std::vector<MappedKey> expected;
};

// Lets GoogleTest show a failing case by its name instead of dumping the parameter.
std::ostream& operator<<(std::ostream& os, const KeyCase& c) {
    return os << c.name;
}

class KeyMapping : public ::testing::TestWithParam<KeyCase> {};

// GoogleTest takes only letters, digits and underscores in a parameter's name, so "alt-=" becomes
// "alt__". Names within one table must still differ after this replacement, or GoogleTest refuses
// the suite.
std::string caseName(const ::testing::TestParamInfo<KeyCase>& tested) {
    std::string name;
    for (const char* p = tested.param.name; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

TEST_P(KeyMapping, GivesTheBiosKeyTexts) {
    // A fresh mapper for each case, since it remembers things between events: a held back right
    // Alt key, the digits of an Alt code and whether a text is still to be dropped.
    KeyMapper mapper;
    std::vector<MappedKey> out;
    for (const SDL_Event& e : GetParam().events) mapper.handle(e, out);
    // Ends the batch. A right Alt key waits for a text that may follow it, so when it is the last
    // event, only this call brings it out.
    mapper.flush(out);
    EXPECT_EQ(out, GetParam().expected);
}

// X11 sends a text event after a key-down for a printable key, also with
// Alt held; with Ctrl it sends none for letters but does for digits.
const KeyCase kCharacterKeys[] = {
    {"letter", {down(SDLK_a, SDL_SCANCODE_A), text("a")}, {ch('a')}},
    {"shifted letter", {down(SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT), text("A")}, {ch('A')}},
    {"layout character", {down(SDLK_2, SDL_SCANCODE_2, KMOD_LSHIFT), text("\"")}, {ch('"')}},
    {"return", {down(SDLK_RETURN, SDL_SCANCODE_RETURN)}, {ch(13)}},
    {"keypad enter", {down(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER)}, {ch(13)}},
    {"backspace", {down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)}, {ch(8)}},
    {"ctrl-backspace", {down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_LCTRL)}, {ch(127)}},
    {"tab", {down(SDLK_TAB, SDL_SCANCODE_TAB)}, {ch(9)}},
    {"shift-tab", {down(SDLK_TAB, SDL_SCANCODE_TAB, KMOD_RSHIFT)}, {ext(15)}},
    {"esc", {down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)}, {ch(27)}},
    {"ctrl-a", {down(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL)}, {ch(1)}},
    {"ctrl-shift-z", {down(SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LSHIFT)}, {ch(26)}},
    {"ctrl-2 and its text", {down(SDLK_2, SDL_SCANCODE_2, KMOD_RCTRL), text("2")}, {ext(3)}},
    {"ctrl-[", {down(SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL)}, {ch(27)}},
    {"space", {down(SDLK_SPACE, SDL_SCANCODE_SPACE), text(" ")}, {ch(' ')}},
    {"text without a key (input method)", {text("ok")}, {ch('o'), ch('k')}},
};
// In the table above Ctrl with a letter gives the letter's place in the alphabet, with or without
// Shift: A is 1, Z is 26. Ctrl-2 is an extended key, and the "2" that arrives behind it must not
// become a second key.
INSTANTIATE_TEST_SUITE_P(Characters, KeyMapping, ::testing::ValuesIn(kCharacterKeys), caseName);

// Letters and punctuation give the scan code of their place on a US keyboard: Q is 16, X is 45.
// The digits have a row of their own, 120 for 1 up to 129 for 0, and "=" follows at 131. The
// symbol is tried before the place: "a" typed at Q's place gives A's 30, not Q's 16.
const KeyCase kAltKeys[] = {
    {"alt-x drops X11's text", {down(SDLK_x, SDL_SCANCODE_X, KMOD_LALT), text("x")}, {ext(45)}},
    {"alt-shift-j", {down(SDLK_j, SDL_SCANCODE_J, KMOD_LALT | KMOD_LSHIFT), text("J")}, {ext(36)}},
    {"alt-q", {down(SDLK_q, SDL_SCANCODE_Q, KMOD_LALT)}, {ext(16)}},
    {"alt-m", {down(SDLK_m, SDL_SCANCODE_M, KMOD_LALT)}, {ext(50)}},
    {"alt-1", {down(SDLK_1, SDL_SCANCODE_1, KMOD_LALT), text("1")}, {ext(120)}},
    {"alt-0", {down(SDLK_0, SDL_SCANCODE_0, KMOD_LALT)}, {ext(129)}},
    {"alt-=", {down(SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LALT)}, {ext(131)}},
    {"alt-left bracket", {down(SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_LALT)}, {ext(26)}},
    {"alt-quote", {down(SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, KMOD_LALT)}, {ext(40)}},
    {"alt-slash", {down(SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_LALT)}, {ext(53)}},
    // AZERTY: the key at Q's place types "a"; Alt-A goes by the symbol.
    {"alt by the layout's letter", {down(SDLK_a, SDL_SCANCODE_Q, KMOD_LALT)}, {ext(30)}},
    // A Cyrillic layout has no Latin letter: the key's place decides.
    {"alt by position on a non-Latin layout", {down(0x444, SDL_SCANCODE_A, KMOD_LALT)}, {ext(30)}},
    {"alt-digit on a layout with shifted digits",
     {down(SDLK_AMPERSAND, SDL_SCANCODE_1, KMOD_LALT)},
     {ext(120)}},
};
INSTANTIATE_TEST_SUITE_P(Alt, KeyMapping, ::testing::ValuesIn(kAltKeys), caseName);

// Right Alt may be a plain Alt or an AltGr, and only the text behind it tells which: a character
// other than the key's own is the result itself, while the key's own character or no text at all
// means Alt. With KMOD_MODE the text counts, and one that code page 437 lacks gives no key.
const KeyCase kAltGr[] = {
    {"altgr as mode gives the character",
     {down(SDLK_q, SDL_SCANCODE_Q, KMOD_MODE), text("@")},
     {ch('@')}},
    {"right alt as altgr gives the character",
     {down(SDLK_q, SDL_SCANCODE_Q, KMOD_RALT), text("@")},
     {ch('@')}},
    {"right alt with the key's own character is alt",
     {down(SDLK_x, SDL_SCANCODE_X, KMOD_RALT), text("x")},
     {ext(45)}},
    {"right alt without text is alt", {down(SDLK_x, SDL_SCANCODE_X, KMOD_RALT)}, {ext(45)}},
    {"right alt held back until the next key",
     {down(SDLK_x, SDL_SCANCODE_X, KMOD_RALT), down(SDLK_b, SDL_SCANCODE_B), text("b")},
     {ext(45), ch('b')}},
    {"altgr character in code page 437",
     {down(SDLK_x, SDL_SCANCODE_X, KMOD_RALT), text("»")},
     {ch(175)}},
    {"altgr character outside code page 437",
     {down(SDLK_e, SDL_SCANCODE_E, KMOD_MODE), text("€")},
     {}},
    {"right alt with a function key", {down(SDLK_F3, SDL_SCANCODE_F3, KMOD_RALT)}, {ext(106)}},
};
INSTANTIATE_TEST_SUITE_P(AltGr, KeyMapping, ::testing::ValuesIn(kAltGr), caseName);

// The function keys run in blocks of ten: 59 plain, 84 with Shift, 94 with Ctrl and 104 with Alt,
// so Ctrl-F3 is 94 + 2 = 96 and Alt-F8 is 104 + 7 = 111. Alt on a cursor key adds 80 to the plain
// code, so Up goes from 72 to 152. Ctrl on the cursor keys follows no such sum, and Alt wins when
// both are held.
const KeyCase kExtendedKeys[] = {
    {"f1", {down(SDLK_F1, SDL_SCANCODE_F1)}, {ext(59)}},
    {"f10", {down(SDLK_F10, SDL_SCANCODE_F10)}, {ext(68)}},
    {"shift-f1", {down(SDLK_F1, SDL_SCANCODE_F1, KMOD_LSHIFT)}, {ext(84)}},
    {"ctrl-f3", {down(SDLK_F3, SDL_SCANCODE_F3, KMOD_LCTRL)}, {ext(96)}},
    {"ctrl-f10", {down(SDLK_F10, SDL_SCANCODE_F10, KMOD_RCTRL)}, {ext(103)}},
    {"alt-f8", {down(SDLK_F8, SDL_SCANCODE_F8, KMOD_LALT)}, {ext(111)}},
    {"alt wins over ctrl", {down(SDLK_F1, SDL_SCANCODE_F1, KMOD_LALT | KMOD_LCTRL)}, {ext(104)}},
    {"up", {down(SDLK_UP, SDL_SCANCODE_UP)}, {ext(72)}},
    {"down", {down(SDLK_DOWN, SDL_SCANCODE_DOWN)}, {ext(80)}},
    {"left", {down(SDLK_LEFT, SDL_SCANCODE_LEFT)}, {ext(75)}},
    {"right", {down(SDLK_RIGHT, SDL_SCANCODE_RIGHT)}, {ext(77)}},
    {"home", {down(SDLK_HOME, SDL_SCANCODE_HOME)}, {ext(71)}},
    {"end", {down(SDLK_END, SDL_SCANCODE_END)}, {ext(79)}},
    {"pgup", {down(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP)}, {ext(73)}},
    {"pgdn", {down(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN)}, {ext(81)}},
    {"ins", {down(SDLK_INSERT, SDL_SCANCODE_INSERT)}, {ext(82)}},
    {"del", {down(SDLK_DELETE, SDL_SCANCODE_DELETE)}, {ext(83)}},
    {"ctrl-home", {down(SDLK_HOME, SDL_SCANCODE_HOME, KMOD_LCTRL)}, {ext(119)}},
    {"shift-up as up", {down(SDLK_UP, SDL_SCANCODE_UP, KMOD_LSHIFT)}, {ext(72)}},
    {"ctrl-left", {down(SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL)}, {ext(115)}},
    {"ctrl-pgup", {down(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_RCTRL)}, {ext(132)}},
    {"ctrl-del", {down(SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_LCTRL)}, {ext(147)}},
    {"alt-up", {down(SDLK_UP, SDL_SCANCODE_UP, KMOD_LALT)}, {ext(152)}},
    {"alt-pgdn", {down(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_LALT)}, {ext(161)}},
    {"alt over ctrl on ins",
     {down(SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_LALT | KMOD_LCTRL)},
     {ext(162)}},
    {"key repeat",
     {down(SDLK_UP, SDL_SCANCODE_UP), down(SDLK_UP, SDL_SCANCODE_UP)},
     {ext(72), ext(72)}},
    {"keypad 8 without num lock", {down(SDLK_KP_8, SDL_SCANCODE_KP_8)}, {ext(72)}},
    {"keypad 7 with ctrl, no num lock",
     {down(SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_LCTRL)},
     {ext(119)}},
    {"keypad 8 with num lock",
     {down(SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM), text("8")},
     {ch('8')}},
};
// The last cases above set the keypad's two roles apart: without Num Lock the key-down itself
// gives the cursor key, with Num Lock the key-down gives nothing and the digit comes from the text
// event.
INSTANTIATE_TEST_SUITE_P(Extended, KeyMapping, ::testing::ValuesIn(kExtendedKeys), caseName);

// Digits typed with Alt held build up a decimal number, ((1 * 10) + 6) * 10 + 5 = 165, which comes
// out when Alt is released. The digits' own texts must not show up as keys. 300 leaves 300 - 256 =
// 44. Some cases start without Alt's own key-down, so the digits' modifier has to be enough.
const KeyCase kAltKeypad[] = {
    {"alt 1 6 5 gives 165",
     {down(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT),
      down(SDLK_KP_1, SDL_SCANCODE_KP_1, KMOD_LALT | KMOD_NUM), text("1"),
      down(SDLK_KP_6, SDL_SCANCODE_KP_6, KMOD_LALT | KMOD_NUM), text("6"),
      down(SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_LALT | KMOD_NUM), text("5"),
      up(SDLK_LALT, SDL_SCANCODE_LALT)},
     {ch(165)}},
    {"without num lock too",
     {down(SDLK_KP_2, SDL_SCANCODE_KP_2, KMOD_LALT), down(SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_LALT),
      down(SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_LALT), up(SDLK_LALT, SDL_SCANCODE_LALT)},
     {ch(200)}},
    {"taken modulo 256",
     {down(SDLK_KP_3, SDL_SCANCODE_KP_3, KMOD_LALT), down(SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_LALT),
      down(SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_LALT), up(SDLK_LALT, SDL_SCANCODE_LALT)},
     {ch(44)}},
    {"alt alone gives nothing",
     {down(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT), up(SDLK_LALT, SDL_SCANCODE_LALT)},
     {}},
    {"code 0 gives nothing",
     {down(SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_LALT), up(SDLK_LALT, SDL_SCANCODE_LALT)},
     {}},
};
INSTANTIATE_TEST_SUITE_P(AltKeypad, KeyMapping, ::testing::ValuesIn(kAltKeypad), caseName);

// These keys are taken by the window and never reach the program as text. The modifier decides:
// F12 alone is a command but Shift-F12 is the extended key 136, while Ins alone is the key 82 and
// only Shift-Ins pastes.
const KeyCase kWindowKeys[] = {
    {"f11", {down(SDLK_F11, SDL_SCANCODE_F11)}, {cmd(WindowCommand::ToggleFullscreen)}},
    {"alt-enter",
     {down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT)},
     {cmd(WindowCommand::ToggleFullscreen)}},
    {"f12", {down(SDLK_F12, SDL_SCANCODE_F12)}, {cmd(WindowCommand::Screenshot)}},
    {"shift f12", {down(SDLK_F12, SDL_SCANCODE_F12, KMOD_LSHIFT)}, {ext(136)}},
    {"shift ins",
     {down(SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_LSHIFT)},
     {cmd(WindowCommand::Paste)}},
};
INSTANTIATE_TEST_SUITE_P(Window, KeyMapping, ::testing::ValuesIn(kWindowKeys), caseName);

// A Ctrl or Alt key-down that SDL sent no text for must not eat the next
// character's text.
const KeyCase kNoKeyTwiceOrNever[] = {
    {"ctrl letter then a letter",
     {down(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL), down(SDLK_b, SDL_SCANCODE_B), text("b")},
     {ch(1), ch('b')}},
    {"alt letter then a letter",
     {down(SDLK_x, SDL_SCANCODE_X, KMOD_LALT), down(SDLK_b, SDL_SCANCODE_B), text("b")},
     {ext(45), ch('b')}},
    {"a text event without its key-down after alt",
     {down(SDLK_x, SDL_SCANCODE_X, KMOD_LALT), text("x"), text("y")},
     {ext(45), ch('y')}},
    {"key-up of a letter gives nothing", {up(SDLK_a, SDL_SCANCODE_A)}, {}},
};
// In the table above, dropping a text has to end with the next key-down and after one text:
// following Alt-X the "x" goes, but the "y" behind it stays.
INSTANTIATE_TEST_SUITE_P(Once, KeyMapping, ::testing::ValuesIn(kNoKeyTwiceOrNever), caseName);

// Calls textInput() directly, without key events, so only the conversion from UTF-8 is tested. A
// character without a code is left out and those around it are kept.
TEST(TextInput, NonAsciiCharactersGiveTheirCodePage437Codes) {
    const struct {
        const char* utf8;
        std::vector<MappedKey> expected;
    } cases[] = {
        {"é", {ch(130)}},
        {"£", {ch(156)}},
        {"ß", {ch(225)}},
        {"ä", {ch(132)}},
        {"€", {}},
        {"日", {}},
        {"a€b", {ch('a'), ch('b')}},
        // A broken sequence is skipped, the rest kept.
        {"\xC3", {}},
        {"\xFFz", {ch('z')}},
    };
    // "\xC3" is the first byte of a two-byte sequence with the second one absent, and 0xFF cannot
    // occur in UTF-8 at all. Neither may swallow a character that follows, as the kept "z" shows.
    for (const auto& c : cases) {
        KeyMapper mapper;
        std::vector<MappedKey> out;
        mapper.textInput(c.utf8, out);
        EXPECT_EQ(out, c.expected) << c.utf8;
    }
}

TEST(TextInput, EveryCodePage437CharacterMapsBack) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    // Passing for all 128 codes also means that no two of them share a Unicode character.
    for (int code = 128; code < 256; ++code) {
        EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<uint8_t>(code))), code) << code;
    }
    // Control characters have no code here: Tab as 9 and Ctrl-Backspace as 127 come from their
    // key-downs instead.
    EXPECT_EQ(unicodeToCp437(U'\t'), std::nullopt);
    EXPECT_EQ(unicodeToCp437(0x7F), std::nullopt);
}

}  // namespace

}  // namespace kestrel
