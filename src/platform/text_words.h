#pragma once
// Small text helpers the logic and the line backends share: ASCII case
// folding and trimming, for words a user types (board names, dial strings,
// line prefixes). Other bytes are left as they are.

#include <cctype>
#include <string_view>

namespace kestrel {

constexpr char foldedCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (foldedCase(text[i]) != foldedCase(prefix[i])) return false;
    }
    return true;
}

// `text` without the white space at either end.
inline std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace kestrel
