/*
 * Turns directory texts into strings of one byte a cell, so that sizes counted in bytes are screen
 * widths; plainText therefore has to run before the two fitting functions.
 */
#include "directory/shown_text.h"

namespace kestrel {

Text plainText(const Text& text) {
    Text shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // A lead byte stands for its whole character; continuation bytes
            // add nothing.
            if ((byte & 0xC0) != 0x80) shown += '?';
        } else if (c == '{') {
            shown += '(';
        } else if (c == '}') {
            shown += ')';
        } else if (byte < 32 || byte == 127) {
            shown += '?';
        } else {
            shown += c;
        }
    }
    return shown;
}

Text fitted(const Text& text, int width) {
    Text shown = text.substr(0, static_cast<std::size_t>(width));
    shown.resize(static_cast<std::size_t>(width), ' ');
    return shown;
}

Text tailFitted(const Text& text, int width) {
    const auto w = static_cast<std::size_t>(width);
    if (text.size() <= w) return text;
    // Needs a width of at least 3, or w - 3 wraps round. At width 12 a 20-character text becomes
    // three dots and its last 9.
    return "..." + text.substr(text.size() - (w - 3));
}

}  // namespace kestrel
