#include "platform/clipboard/paste_text.h"

#include "platform/unicode/screen_unicode.h"

namespace kestrel {

namespace {

// The key that types a character, or 0 when PETSCII has no such character.
char keyFor(char32_t c) {
    switch (c) {
        case U'\\':
        case U'^':
        case U'_':
        case U'`':
        case U'{':
        case U'|':
        case U'}':
        case U'~':
            return 0;  // these keys give other PETSCII characters
        case U'\u00A3':
            return '\\';  // pound sign
        case U'\u2191':
            return '^';  // up arrow
        case U'\u2190':
            return '_';  // left arrow
        case U'\u03C0':
            return '~';  // pi
        default:
            break;
    }
    if (c >= 0x20 && c <= 0x7E) return static_cast<char>(c);
    return 0;
}

}  // namespace

PasteKeys pasteKeys(std::string_view utf8) {
    PasteKeys result;
    const std::u32string text = decodeUtf8(utf8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r' || c == U'\n') {
            result.keys.push_back('\r');
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
            continue;
        }
        const char key = keyFor(c);
        if (key != 0) {
            result.keys.push_back(key);
        } else {
            ++result.leftOut;
        }
    }
    return result;
}

}  // namespace kestrel
