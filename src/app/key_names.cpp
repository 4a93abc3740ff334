#include "app/key_names.h"

#include <cctype>
#include <charconv>
#include <map>

namespace kestrel {

namespace {

Text extended(int scan) {
    return Text{'\0', static_cast<char>(scan)};
}

// Parses "N" with N in 1..limit from text starting at `from`.
std::optional<int> numberAfter(const std::string& name, std::size_t from, int low, int high) {
    int value = 0;
    const char* first = name.data() + from;
    const char* last = name.data() + name.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last || first == last || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

int letterScanCode(char letter) {
    // Scan codes follow the rows of the keyboard: QWERTYUIOP, ASDFGHJKL, ZXCVBNM.
    static const char* const kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static const int kFirstScan[] = {16, 30, 44};
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; kRows[row][i] != '\0'; ++i) {
            if (kRows[row][i] == upper) return kFirstScan[row] + i;
        }
    }
    return 0;
}

std::optional<Text> keyTextForName(const std::string& name) {
    if (name.size() == 1) return Text(1, name[0]);
    static const std::map<std::string, Text> kNamed = {
        {"Enter", "\r"},         {"Esc", "\x1b"},
        {"Tab", "\t"},           {"Shift-Tab", extended(15)},
        {"Backspace", "\b"},     {"Ctrl-Backspace", "\x7f"},
        {"Space", " "},          {"Up", extended(72)},
        {"Down", extended(80)},  {"Left", extended(75)},
        {"Right", extended(77)}, {"Home", extended(71)},
        {"End", extended(79)},   {"PgUp", extended(73)},
        {"PgDn", extended(81)},  {"Ins", extended(82)},
        {"Del", extended(83)},   {"Ctrl-Home", extended(119)},
    };
    if (auto it = kNamed.find(name); it != kNamed.end()) return it->second;

    // Function keys: F1-F10 59-68, Shift 84-93, Ctrl 94-103, Alt 104-113.
    static const std::pair<const char*, int> kFunctionPrefixes[] = {
        {"F", 59}, {"Shift-F", 84}, {"Ctrl-F", 94}, {"Alt-F", 104}};
    for (const auto& [prefix, base] : kFunctionPrefixes) {
        const std::string p(prefix);
        if (name.rfind(p, 0) == 0) {
            if (auto n = numberAfter(name, p.size(), 1, 10)) return extended(base + *n - 1);
        }
    }
    if (name.size() == 5 && name.rfind("Alt-", 0) == 0 &&
        std::isalpha(static_cast<unsigned char>(name[4]))) {
        return extended(letterScanCode(name[4]));
    }
    if (name.size() == 6 && name.rfind("Ctrl-", 0) == 0 &&
        std::isalpha(static_cast<unsigned char>(name[5]))) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[5])));
        return Text(1, static_cast<char>(letter - 'A' + 1));
    }
    if (name.rfind("code ", 0) == 0) {
        if (auto n = numberAfter(name, 5, 0, 255)) return Text(1, static_cast<char>(*n));
    }
    if (name.rfind("scan ", 0) == 0) {
        if (auto n = numberAfter(name, 5, 0, 255)) return extended(*n);
    }
    return std::nullopt;
}

}  // namespace kestrel
