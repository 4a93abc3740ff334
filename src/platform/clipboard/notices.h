#pragma once
// The frontends' short notices (window title, terminal border) for what
// happens outside the terminal screen: a paste, a screenshot, a capture.

#include <cstddef>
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

// The most a paste takes: a text file of this size is typed for hours even
// on a fast line; more is refused whole, with the notice below.
inline constexpr std::size_t kMaxPasteBytes = std::size_t{16} << 20;
std::string pasteTooLargeNotice();
// When a paste brings nothing: the clipboard is empty, or its owner stopped
// answering while it handed the text over.
inline constexpr const char* kNothingToPasteNotice = "nothing to paste";
inline constexpr const char* kPasteNoAnswerNotice = "not pasted: the clipboard did not answer";
// While a capture runs: the mark's text.
std::string captureMark(const std::string& file);

}  // namespace kestrel
