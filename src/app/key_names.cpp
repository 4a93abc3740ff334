/*
 * Turns a key's name into the text a PC keyboard gives for it. The forms are tried in a fixed
 * order: a single character stands for itself, then come the named keys, the function keys, Alt
 * and Ctrl with a letter, and last the numeric "code" and "scan" forms. A name that fits none of
 * them, or has a number out of range, gives nothing.
 */
#include "app/key_names.h"

#include <cctype>
#include <charconv>
#include <map>

#include "platform/pc_keys.h"

namespace kestrel {

namespace {

// Parses "N" with N in 1..limit from text starting at `from`.
std::optional<int> numberAfter(const std::string& name, std::size_t from, int low, int high) {
    int value = 0;
    const char* first = name.data() + from;
    const char* last = name.data() + name.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The number must fill the rest of the name: "F1x" stops short of `last` and is refused. A
    // value too big for int is reported through `ec`.
    if (ec != std::errc() || ptr != last || first == last || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<Text> keyTextForName(const std::string& name) {
    // Comes before the other forms, so "5" is the character 5 and "F" the letter, not an
    // unfinished function key.
    if (name.size() == 1) return Text(1, name[0]);
    static const std::map<std::string, Text> kNamed = {
        {"Enter", "\r"},
        {"Esc", "\x1b"},
        {"Tab", "\t"},
        {"Shift-Tab", extendedKey(scan::kShiftTab)},
        {"Backspace", "\b"},
        {"Ctrl-Backspace", "\x7f"},
        {"Space", " "},
        {"Up", extendedKey(scan::kUp)},
        {"Down", extendedKey(scan::kDown)},
        {"Left", extendedKey(scan::kLeft)},
        {"Right", extendedKey(scan::kRight)},
        {"Home", extendedKey(scan::kHome)},
        {"End", extendedKey(scan::kEnd)},
        {"PgUp", extendedKey(scan::kPgUp)},
        {"PgDn", extendedKey(scan::kPgDn)},
        {"Ins", extendedKey(scan::kIns)},
        {"Del", extendedKey(scan::kDel)},
        {"Ctrl-Home", extendedKey(scan::kCtrlHome)},
    };
    if (auto it = kNamed.find(name); it != kNamed.end()) return it->second;

    // Function keys: F1-F10 59-68, Shift 84-93, Ctrl 94-103, Alt 104-113.
    static const std::pair<const char*, int> kFunctionPrefixes[] = {{"F", scan::kF1},
                                                                    {"Shift-F", scan::kShiftF1},
                                                                    {"Ctrl-F", scan::kCtrlF1},
                                                                    {"Alt-F", scan::kAltF1}};
    for (const auto& [prefix, base] : kFunctionPrefixes) {
        const std::string p(prefix);
        // The prefix must stand at the start, so "Shift-F3" passes by "F" and matches the second
        // entry. "Alt-F" matches the last prefix but has no number, so it goes on to the Alt
        // letters below.
        if (name.rfind(p, 0) == 0) {
            // Scan codes run on from the base: "F3" gives 59 + 3 - 1 = 61.
            if (auto n = numberAfter(name, p.size(), 1, 10)) return extendedKey(base + *n - 1);
        }
    }
    if (name.size() == 5 && name.rfind("Alt-", 0) == 0 &&
        std::isalpha(static_cast<unsigned char>(name[4]))) {
        return extendedKey(letterScanCode(name[4]));
    }
    if (name.size() == 6 && name.rfind("Ctrl-", 0) == 0 &&
        std::isalpha(static_cast<unsigned char>(name[5]))) {
        // Upper case first, so "Ctrl-c" and "Ctrl-C" both give 'C' - 'A' + 1 = 3.
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[5])));
        return Text(1, static_cast<char>(letter - 'A' + 1));
    }
    if (name.rfind("code ", 0) == 0) {
        // "code 0" gives a text of one zero character, not an empty text.
        if (auto n = numberAfter(name, 5, 0, 255)) return Text(1, static_cast<char>(*n));
    }
    if (name.rfind("scan ", 0) == 0) {
        // The number is a scan code here, so the result is an extended key and not the character
        // itself.
        if (auto n = numberAfter(name, 5, 0, 255)) return extendedKey(*n);
    }
    return std::nullopt;
}

}  // namespace kestrel
