#include "platform/clipboard/paste_text.h"

namespace kestrel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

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

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // The continuation bytes that follow; a sequence cut short or
        // broken is one malformed character.
        int taken = 0;
        while (taken < extra && i + 1 + static_cast<std::size_t>(taken) < s.size()) {
            const auto c = static_cast<unsigned char>(s[i + 1 + static_cast<std::size_t>(taken)]);
            if ((c & 0xC0) != 0x80) break;
            cp = (cp << 6) | (c & 0x3F);
            ++taken;
        }
        if (taken < extra) {
            out.push_back(kReplacement);
            i += 1 + static_cast<std::size_t>(taken);
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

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
