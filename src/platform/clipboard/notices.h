#pragma once
// The frontends' short notices (window title, terminal border) for what
// happens outside the terminal screen: a paste, a screenshot, a capture.

#include <string>

namespace kestrel {

// How long a notice stays.
inline constexpr long long kNoticeTime_us = 5000000;

// Esc stops a paste that is being typed.
inline constexpr const char* kPasteStoppedNotice = "paste stopped";
inline bool isPasteStopKey(const std::string& key) {
    return key == "\x1b";
}

// After a paste: how many characters were left out, when any were.
std::string pasteNotice(int leftOut);
// While a capture runs: the mark's text.
std::string captureMark(const std::string& file);

}  // namespace kestrel
